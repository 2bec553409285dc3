// MIT-SHM set-up and updates for the window's frame.
#include "shared_frame.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "x_window.h"

namespace pc98 {
namespace {

// A refused attach (the server cannot reach our memory) comes back as an X error; it is
// caught here rather than ending the program, and the window falls back to SDL's surface.
bool attach_failed = false;
int note_attach_error(Display*, XErrorEvent*) {
    attach_failed = true;
    return 0;
}

}  // namespace

bool SharedFrame::open(SDL_Window* window) {
    const std::optional<XWindow> x = x_window_of(window);
    if (!x) return false;
    Display* display = x->display;
    if (!XShmQueryExtension(display)) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, x->window, &attributes)) return false;
    const Visual* visual = attributes.visual;
    format_ = SDL_MasksToPixelFormatEnum(32, static_cast<Uint32>(visual->red_mask),
                                         static_cast<Uint32>(visual->green_mask),
                                         static_cast<Uint32>(visual->blue_mask), 0);
    if (format_ == SDL_PIXELFORMAT_UNKNOWN) return false;
    window_ = window;
    display_ = display;
    drawable_ = x->window;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    gc_ = XCreateGC(display_, drawable_, 0, nullptr);
    if (surface() == nullptr) {
        close();
        return false;
    }
    return true;
}

void SharedFrame::close() {
    if (display_ == nullptr) return;
    release_image();
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    XSync(display_, False);
    gc_ = nullptr;
    display_ = nullptr;
    window_ = nullptr;
}

SDL_Surface* SharedFrame::surface() {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (surface_ != nullptr && surface_->w == width && surface_->h == height) return surface_;
    release_image();
    if (width <= 0 || height <= 0 || !make_image(width, height)) return nullptr;
    return surface_;
}

bool SharedFrame::make_image(int width, int height) {
    image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment_,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image_ == nullptr) return false;
    if (image_->bits_per_pixel != 32) {
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    void* memory = shmat(segment_.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    segment_.shmaddr = image_->data = static_cast<char*>(memory);
    segment_.readOnly = False;
    attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_attach_error);
    XShmAttach(display_, &segment_);
    XSync(display_, False);
    XSetErrorHandler(previous);
    // The segment goes away once both sides have let go of it, even if the program dies.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (attach_failed) {
        shmdt(segment_.shmaddr);
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    surface_ = SDL_CreateRGBSurfaceWithFormatFrom(image_->data, width, height, 32, image_->bytes_per_line, format_);
    if (surface_ == nullptr) {
        release_image();
        return false;
    }
    return true;
}

void SharedFrame::release_image() {
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
    surface_ = nullptr;
    if (image_ == nullptr) return;
    // The server handles the detach after every update sent before it, and keeps its own
    // mapping until then; ours can go at once.
    XShmDetach(display_, &segment_);
    XFlush(display_);
    shmdt(segment_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
}

void SharedFrame::send(const SDL_Rect* rects, int count) {
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        XShmPutImage(display_, drawable_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                     static_cast<unsigned>(r.h), False);
    }
    XFlush(display_);
}

}  // namespace pc98
