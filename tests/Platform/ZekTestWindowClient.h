#pragma once
// A window client for tests of the window systems: writes every report it hears
// as a line of text and answers paints by blitting squares of one colour.
#include <cstdint>
#include <string>
#include <vector>

#include "ZekWindows.h"

namespace zek::platform {

// Writes every report as a line; paints blit a square of one colour per paint.
class RecordingClient : public WindowClient {
public:
    void windowButton(int button, bool isDown, int clickCount, unsigned modifiers) override {
        add("button " + std::to_string(button) + (isDown ? " down " : " up ") + std::to_string(clickCount) + " m" +
            std::to_string(modifiers) + at());
    }
    void windowMove(int dragButton, unsigned modifiers) override {
        add("move " + std::to_string(dragButton) + " m" + std::to_string(modifiers) + at());
    }
    void windowWheel(double deltaY, unsigned) override { add("wheel " + std::to_string(int(deltaY))); }
    bool windowKey(int keyCode, unsigned) override {
        add("key " + std::to_string(keyCode));
        return keyCode != KeyTab;
    }
    void windowExit() override { add("exit"); }
    void windowActivated(bool isActive) override { add(isActive ? "activate" : "deactivate"); }
    void windowPaint(int x, int y, int width, int height) override {
        add("paint " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
            std::to_string(height));
        if (!window) return;
        std::vector<std::uint8_t> square(SquareSize * SquareSize * BytesPerPixel);
        for (std::size_t i = 0; i < square.size(); i += BytesPerPixel) {
            square[i] = colour[0];
            square[i + 1] = colour[1];
            square[i + 2] = colour[2];
        }
        window->blitSquare(x / SquareSize, y / SquareSize, square.data(), SquareSize * BytesPerPixel);
    }
    void windowShown(bool isShown) override { add(isShown ? "shown" : "hidden"); }
    void windowClosed() override { add("closed"); }

    std::string at() const { return system ? " @" + std::to_string(int(system->getPointer().x)) + "," +
                                                 std::to_string(int(system->getPointer().y))
                                           : ""; }
    void add(std::string line) { lines.push_back(std::move(line)); }

    WindowSystem* system = nullptr;
    NativeWindow* window = nullptr;
    std::uint8_t colour[3] = {0x20, 0x40, 0x80};
    std::vector<std::string> lines;
};

} // namespace zek::platform
