// The window's frame in memory shared with the X server (MIT-SHM). SDL's own window
// surface works the same way, but waits after every update for the server to answer a
// round trip; here an update is sent and the program goes on. That is safe because every
// pixel drawn for a frame lies in a rectangle sent with that frame: if the server is
// still copying an earlier frame when a later one is drawn, the later frame's own update
// brings the window to the same pixels anyway.
#pragma once

#include <SDL.h>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace pc98 {

class SharedFrame {
public:
    SharedFrame() = default;
    SharedFrame(const SharedFrame&) = delete;
    SharedFrame& operator=(const SharedFrame&) = delete;
    ~SharedFrame() { close(); }

    // Takes the X11 window behind `window`. False, holding nothing, under another video
    // driver, without MIT-SHM (a server on another machine) or with an unusual visual.
    bool open(SDL_Window* window);
    // Gives the frame back to the server; call before the window is destroyed.
    void close();
    bool is_open() const { return display_ != nullptr; }
    // The frame as a surface the size of the window, made anew when the window's size
    // changed (the pixels are then undefined). Null when it cannot be made.
    SDL_Surface* surface();
    // Sends the rectangles to the window; returns without waiting for the server.
    void send(const SDL_Rect* rects, int count);

private:
    bool make_image(int width, int height);
    void release_image();

    SDL_Window* window_ = nullptr;
    Display* display_ = nullptr;
    Window drawable_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Uint32 format_ = SDL_PIXELFORMAT_UNKNOWN;
    GC gc_ = nullptr;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
    SDL_Surface* surface_ = nullptr;
};

}  // namespace pc98
