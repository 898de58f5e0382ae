#pragma once
// The standard controls' fixture: ControlsTest.xml with frames and pictures whose image sets the
// tests build in code, one sector to draw into, and helpers that lay a view out anew.
#include <functional>
#include <vector>

#include "CFrame.h"
#include "CGradientBase.h"
#include "CPluginInfoList.h"
#include "CPicture.h"
#include "CSector.h"
#include "CSectorMap.h"
#include "UI/BitmapTestSupport.h"
#include "UI/ViewTestSupport.h"

namespace zek::test {

// A control whose image set the test gives it.
template <class Control> class CWithImages : public Control {
public:
    static CObject* create() { return new CWithImages; }
    void setImageSet(CImageSet* set) { this->imageSet = set; }
};

// Adds an image of one 2-channel layer (grey level, coverage) of width x height, covered where
// isCovered, whose grey level is colorPosition.
inline void addGreyImage(CImageSet& set, int index, int width, int height, int colorPosition,
                         std::function<bool(int, int)> const& isCovered = [](int, int) { return true; }) {
    std::vector<unsigned char> source(std::size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &source[(std::size_t(y) * width + x) * 4];
            p[0] = p[1] = p[2] = (unsigned char)colorPosition;
            p[3] = isCovered(x, y) ? 255 : 0;
        }
    CImageLayer* layer = set.createImage(index)->addLayer();
    layer->compile(0, source.data(), width, height, 32, 0, 0, 0, 0, 0.0, 2, -1.0, false, 0);
    layer->data.colorPosition = colorPosition;
}

// The root view's sector at (0, 0), 128 pixels square, cleared to background and
// ready to draw into; the sector map is sized width x height first.
inline CSector* firstSector(CView* root, int width, int height, Rgbx background) {
    EXPECT_EQ("", errorLines(root->getSectorMap()->resize(root, width, height)));
    CSector* sector = root->getSectorMap()->getSector(CPointInt(0, 0));
    makeBitmap(sector->bitmap, 128, 128, background);
    sector->targetBitmap = &sector->bitmap;
    sector->clipRect = CRectangleInt(0, 0, 128, 128);
    return sector;
}

class ControlsTest : public ViewTreeTest {
protected:
    char const* fixture() const override { return "ControlsTest.xml"; }

    void SetUp() override {
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            ensureViewRegistry();
            static CObjectHandlers frame, picture, plain, infoList;
            CPluginInfoList::registerHandlers(infoList);
            CView::registerHandlers(frame);
            CView::registerHandlers(picture);
            CView::registerHandlers(plain);
            ASSERT_EQ(0, CObject::registerCreator("test:frame", &CWithImages<CFrame>::create, &frame));
            ASSERT_EQ(0, CObject::registerCreator("test:picture", &CWithImages<CPicture>::create, &picture));
            ASSERT_EQ(0, CObject::registerCreator("test:gradient", &CGradientBase::create, &plain));
            ASSERT_EQ(0, CObject::registerCreator("test:spotlight", &CSpotlightBase::create, &plain));
            ASSERT_EQ(0, CObject::registerCreator("test:infolist", &CPluginInfoList::create, &infoList));
            ASSERT_EQ(0, CObject::registerCreator("test:status-line", &CStatusLineController::create, &plain));
        }
        ViewTreeTest::SetUp();
        CView* rootView = view("");
        ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
        sector = firstSector(rootView, 256, 128, Rgbx{0, 0, 0, 0});
    }

    // Gives the control the image set and its area anew, as a layout change would.
    template <class Control> CWithImages<Control>* withImages(char const* name, CImageSet& set) {
        auto* control = view<CWithImages<Control>>(name);
        if (!control) return nullptr;
        control->setImageSet(&set);
        relayout(control, control->getLastTotalArea());
        return control;
    }
    static void relayout(CView* control, CRectangle const& area) {
        EXPECT_EQ("", errorLines(control->handleViewAreaUpdate(area, area)));
    }
    static CRectangleShort const& clipRect(CView const* control, int region) {
        return control->getClipRegion(region)->requestedRect;
    }

    CSector* sector = nullptr;
};

} // namespace zek::test
