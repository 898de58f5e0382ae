#pragma once
// The plug-in's editor view ("editor") for X11 hosts. Attaching builds the editor's object tree
// from "UserInterface.xml" in a root of its own, whose main window embeds itself into the host's
// window; removing releases the tree and with it every window. Size requests pass between host
// and instance. The view holds the editors' window system from creation to destruction
// (CAudioWrapperVST3Display), and while attached has the host's run loop watch the window
// system's descriptor and keeps the plug-in's message thread from calling the host
// (CAudioWrapperVST3HostCalls).
//
// Reference-counted; the host holds it from createView until its last release. Hosts may release
// the instance first: its release detaches the view (detachAll), which then shows nothing and
// answers the host's calls safely until its own release; the main window stays in the host's
// window, blank, until the host removes the view, since the host may still reach it. Each view
// holds the module like an instance does. UI thread.
#include <memory>

#include "CString.h"
#include "vst3/VstObject.h"
#include "vst3/VstView.h"
#include "vst3/VstViewList.h"
#include "vst3/VstWindowOpener.h"

namespace zek {

namespace platform {
class NativeWindow;
}

class CAudioWrapper;
class CObject;
class CSharedAttribute;
class CView;
class CWindowRenderer;

class CAudioWrapperVST3Editor
    : public vst3::VstObject<vst3::IPlugView, vst3::IZekViewList, vst3::IZekWindowOpener> {
public:
    // The credit line the editor tree gets as "plugin-tech".
    static constexpr char PluginTech[] = "VST3 PlugIn Technology by Steinberg";
    // The size of a view whose instance knows no window size yet (the main window's default).
    static constexpr int DefaultWidth = 640;
    static constexpr int DefaultHeight = 400;
    // The stored interface scale in the editor's tree (what the scale selector writes).
    static constexpr char PathInterfaceScale[] = "ui.local-data.ui-scale";

    // A new view, or null when there is no window system to show it on (no display).
    static CAudioWrapperVST3Editor* create(CAudioWrapper* wrapper, int width, int height, bool resizable);
    // Detaches every live view of wrapper: their trees (windows, timers, bindings to the
    // instance) are released and they forget the wrapper. Called as the instance goes.
    static void detachAll(CAudioWrapper const* wrapper);

    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult attached(void* parent, vst3::FIDString type) override;
    vst3::tresult removed() override;
    vst3::tresult onWheel(float distance) override;
    // Keys the host hands over (hosts that keep the X keyboard focus send them only so) go to
    // the editor window that holds the key focus; keys the editor does not know are left to the
    // host.
    vst3::tresult onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult getSize(vst3::ViewRect* size) override;
    vst3::tresult onSize(vst3::ViewRect* newSize) override;
    vst3::tresult onFocus(vst3::TBool) override { return vst3::kResultOk; }
    vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult canResize() override;
    vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;

    vst3::int32 getViewList(char* text, vst3::int32 size) override;

    vst3::int32 getWindowTemplates(char* text, vst3::int32 size) override;
    vst3::tresult openWindow(vst3::FIDString templateName) override;
    vst3::tresult closeWindow(vst3::FIDString templateName) override;
    vst3::uint64 getWindowId(vst3::FIDString templateName) override;
    vst3::tresult setInterfaceScale(double scale) override;
    double getInterfaceScale() override;

    // The framework's key code (platform::KeyCode, or the character) of a host key: its virtual
    // key code when it has one the editor knows, else its character.
    static int toFrameworkKey(vst3::char16 key, vst3::int16 virtualKey);

    void* getParent() const { return parent_; }
    CObject* getEditorRoot() const { return editorRoot_; }
    CWindowRenderer* getWindowRenderer() const { return renderer_; }

private:
    CAudioWrapperVST3Editor(CAudioWrapper* wrapper, int width, int height, bool resizable);
    ~CAudioWrapperVST3Editor() override;

    // Releases the tree and its windows, but a kept main window.
    void releaseTree();
    // Lets the host's window go: the tree, a kept main window, the descriptor's watch.
    void forgetHost();
    // Lets the frame's run loop go, the instance's taking over where its host offers one.
    void leaveFrame();
    void watchDescriptor();
    void unwatchDescriptor();
    // The main window's root view; null while not attached.
    CView* getMainRootView() const;
    // The open window of a window template; null for none.
    CSharedAttribute* findInterfaceScale() const;
    CWindowRenderer* findTemplateWindow(vst3::FIDString templateName) const;

    // Null once the instance has gone (detachAll).
    CAudioWrapper* wrapper_;
    // The instance's root, reached by the editor's parameter-interface client through a
    // pointer to this member ("BaseConnectorRootPtr").
    CObject* instanceRoot_ = nullptr;
    CObject* editorRoot_ = nullptr;        // owned: released with release()
    CWindowRenderer* renderer_ = nullptr;  // in the editor tree
    // The main window, kept from the instance's going until removed().
    std::unique_ptr<platform::NativeWindow> keptWindow_;
    double visualScale_ = 1.0;
    vst3::ViewRect rect_;
    bool resizable_;
    void* parent_ = nullptr;
    vst3::IPlugFrame* frame_ = nullptr; // not owned: the host keeps it alive while set
    vst3::VstPtr<vst3::IRunLoop> watchLoop_;
    vst3::VstPtr<vst3::IEventHandler> watchHandler_;
};

} // namespace zek
