#pragma once
// A host's component handler built for objects that live on one thread, its UI thread (the thread
// that made it): a call made on another thread is handed to the UI thread, and the caller waits
// until that thread has made it. No measured host does so; the design is a plausible one.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vst3/VstInterfaces.h"
#include "vst3/VstObject.h"

namespace zek::test {

class UiThreadHandler : public vst3::VstObject<vst3::IComponentHandler, vst3::IUnitHandler> {
public:
    vst3::tresult beginEdit(vst3::ParamID id) override { return call("begin " + std::to_string(id)); }
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue) override {
        return call("perform " + std::to_string(id));
    }
    vst3::tresult endEdit(vst3::ParamID id) override { return call("end " + std::to_string(id)); }
    vst3::tresult restartComponent(vst3::int32) override { return call("restart"); }
    vst3::tresult notifyUnitSelection(vst3::UnitID) override { return vst3::kResultOk; }
    vst3::tresult notifyProgramListChange(vst3::ProgramListID, vst3::int32) override { return call("notice"); }

    // Waits until a call waits for the UI thread; false when none came within a minute.
    bool awaitHanded() {
        std::unique_lock<std::mutex> lock(sync_);
        return changed_.wait_for(lock, Longest, [this] { return handed_.size() > made_; });
    }
    // Makes, on the UI thread, the calls handed to it so far: their callers go on.
    void serve() {
        std::vector<std::string> calls;
        {
            std::lock_guard<std::mutex> lock(sync_);
            calls.assign(handed_.begin() + std::ptrdiff_t(made_), handed_.end());
        }
        for (std::string const& c : calls)
            make(c);
        std::lock_guard<std::mutex> lock(sync_);
        made_ += calls.size();
        changed_.notify_all();
    }
    // Waits until every call handed over has returned to its caller; false when not within a minute.
    bool awaitReturned() {
        std::unique_lock<std::mutex> lock(sync_);
        return changed_.wait_for(lock, Longest, [this] { return returned_ == handed_.size(); });
    }
    // From now on, every call is made at once, wherever it comes (a failed test lets its callers go).
    void letGo() {
        std::lock_guard<std::mutex> lock(sync_);
        free_ = true;
        changed_.notify_all();
    }
    // The calls that reached the handler, in order, handed over or not.
    std::vector<std::string> heard() {
        std::lock_guard<std::mutex> lock(sync_);
        return heard_;
    }
    // Called on the UI thread inside each call it makes, with the call.
    std::function<void(std::string const&)> inside;

private:
    static constexpr std::chrono::minutes Longest{1};

    vst3::tresult call(std::string what) {
        {
            std::lock_guard<std::mutex> lock(sync_);
            heard_.push_back(what);
        }
        if (std::this_thread::get_id() != ui_) {
            std::unique_lock<std::mutex> lock(sync_);
            if (!free_) {
                handed_.push_back(what);
                const std::size_t ticket = handed_.size();
                changed_.notify_all();
                changed_.wait(lock, [&] { return made_ >= ticket || free_; });
                ++returned_;
                changed_.notify_all();
                return vst3::kResultOk;
            }
        }
        make(what);
        return vst3::kResultOk;
    }
    void make(std::string const& what) {
        if (std::this_thread::get_id() == ui_ && inside) inside(what);
    }

    std::thread::id const ui_ = std::this_thread::get_id();
    std::mutex sync_;
    std::condition_variable changed_;
    std::vector<std::string> handed_, heard_;
    std::size_t made_ = 0, returned_ = 0;
    bool free_ = false;
};

} // namespace zek::test
