/*
 * Puts frames into an SDL window over a separate X connection. Creation opens the connection,
 * checks that the window's pixel format is the one drawn, and tries shared memory once; target
 * then makes an X image of the wanted size and wraps its pixels in an SDL surface, and present
 * sends the damaged parts of that image to the window. One image is held at a time, so a surface
 * from an earlier target call is invalid after the next. The shm flag decides how the image is
 * made, sent and freed, and it changes only while no image is held.
 */
#include "engine/sdl/X11Presenter.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace zeng {
namespace sdl {

// The image's data, the surface's pixels and, with shared memory, the segment's address are all
// the same block, so they are made and released together.
struct X11Presenter::State {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    bool shm = false;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    SDL_Surface* surface = nullptr;
};

namespace {

// An X error handler receives no user data, so the outcome of the trial attach comes back through
// this global.
bool g_xFailed = false;
// Replaces Xlib's default handler, which would end the program when the server refuses the attach.
int recordError(Display*, XErrorEvent*) {
    g_xFailed = true;
    return 0;
}

// Whether the server can attach our shared memory (it cannot when remote).
bool shmWorks(Display* d) {
    // The extension being present is not proof enough, so a small segment is really attached
    // below.
    if (!XShmQueryExtension(d)) return false;
    XShmSegmentInfo info{};
    info.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (info.shmid < 0) return false;
    info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    info.readOnly = False;
    // shmat reports failure as -1, not as null.
    bool ok = info.shmaddr != reinterpret_cast<char*>(-1);
    if (ok) {
        // Lets errors of earlier requests reach the previous handler, so that only the attach can
        // set the flag.
        XSync(d, False);
        g_xFailed = false;
        auto old = XSetErrorHandler(recordError);
        XShmAttach(d, &info);
        // Requests are asynchronous: a refusal is known only after this round trip, so our handler
        // must stay until then.
        XSync(d, False);
        XSetErrorHandler(old);
        ok = !g_xFailed;
        if (ok) {
            XShmDetach(d, &info);
            XSync(d, False);
        }
        shmdt(info.shmaddr);
    }
    // Marked for removal whether or not the trial worked; otherwise the segment would outlive the
    // process.
    shmctl(info.shmid, IPC_RMID, nullptr);
    return ok;
}

} // namespace

std::unique_ptr<X11Presenter> X11Presenter::create(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    std::unique_ptr<State> s(new State());
    // A second connection to the same server; window ids belong to the server, so SDL's id is
    // valid on it too.
    s->display = XOpenDisplay(XDisplayString(info.info.x11.display));
    if (!s->display) return nullptr;
    s->window = info.info.x11.window;
    XWindowAttributes attr;
    // Asked over the new connection, so the Visual belongs to the Display it is later used with.
    if (!XGetWindowAttributes(s->display, s->window, &attr) || !attr.visual) {
        XCloseDisplay(s->display);
        return nullptr;
    }
    s->visual = attr.visual;
    s->depth = attr.depth;
    // The back buffer is 32-bit XRGB in memory order B, G, R, X.
    if ((s->depth != 24 && s->depth != 32) || s->visual->red_mask != 0xff0000 || s->visual->green_mask != 0xff00 ||
        s->visual->blue_mask != 0xff || ImageByteOrder(s->display) != LSBFirst) {
        XCloseDisplay(s->display);
        return nullptr;
    }
    s->gc = XCreateGC(s->display, s->window, 0, nullptr);
    s->shm = shmWorks(s->display);
    return std::unique_ptr<X11Presenter>(new X11Presenter(std::move(s)));
}

X11Presenter::X11Presenter(std::unique_ptr<State> state) : _s(std::move(state)) {}

X11Presenter::~X11Presenter() {
    // Needs the connection still open, to detach the segment from the server.
    releaseImage();
    if (_s->gc) XFreeGC(_s->display, _s->gc);
    XCloseDisplay(_s->display);
}

void X11Presenter::releaseImage() {
    // The surface only borrows the image's pixels, so it goes before the memory does.
    if (_s->surface) SDL_FreeSurface(_s->surface);
    _s->surface = nullptr;
    if (!_s->image) return;
    if (_s->shm) {
        XShmDetach(_s->display, &_s->segment);
        XSync(_s->display, False);
        XDestroyImage(_s->image); // frees the structure only
        shmdt(_s->segment.shmaddr);
    } else {
        // Freed here with the allocator that made it, then cleared so that XDestroyImage does not
        // free it again.
        std::free(_s->image->data);
        _s->image->data = nullptr;
        XDestroyImage(_s->image);
    }
    _s->image = nullptr;
}

SDL_Surface* X11Presenter::target(int w, int h) {
    releaseImage();
    if (_s->shm) {
        _s->image = XShmCreateImage(_s->display, _s->visual, unsigned(_s->depth), ZPixmap, nullptr, &_s->segment,
                                    unsigned(w), unsigned(h));
        // Depth 24 does not fix the storage size; the surface made below needs 4 bytes per pixel.
        if (_s->image && _s->image->bits_per_pixel == 32) {
            size_t bytes = size_t(_s->image->bytes_per_line) * size_t(h);
            _s->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            void* mem = _s->segment.shmid >= 0 ? shmat(_s->segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
            if (mem != reinterpret_cast<void*>(-1)) {
                _s->segment.shmaddr = _s->image->data = static_cast<char*>(mem);
                _s->segment.readOnly = False;
                XShmAttach(_s->display, &_s->segment);
                // The server must have attached before the segment is marked for removal.
                XSync(_s->display, False);
            }
            // Gone once both sides detach.
            if (_s->segment.shmid >= 0) shmctl(_s->segment.shmid, IPC_RMID, nullptr);
            if (mem == reinterpret_cast<void*>(-1)) {
                XDestroyImage(_s->image);
                _s->image = nullptr;
                // Nothing sets this flag again, so later sizes use plain images as well.
                _s->shm = false;
            }
        } else if (_s->image) {
            XDestroyImage(_s->image);
            _s->image = nullptr;
            _s->shm = false;
        } else {
            _s->shm = false;
        }
    }
    if (!_s->image) {
        // Four bytes per pixel, zeroed: 800 by 600 takes 1,920,000 bytes.
        char* data = static_cast<char*>(std::calloc(size_t(w) * size_t(h), 4));
        if (!data) return nullptr;
        _s->image = XCreateImage(_s->display, _s->visual, unsigned(_s->depth), ZPixmap, 0, data, unsigned(w),
                                 unsigned(h), 32, 0);
        if (!_s->image) {
            std::free(data);
            return nullptr;
        }
    }
    _s->surface = SDL_CreateRGBSurfaceWithFormatFrom(_s->image->data, w, h, 32, _s->image->bytes_per_line,
                                                     SDL_PIXELFORMAT_RGB888);
    return _s->surface;
}

void X11Presenter::present(SDL_Surface* surface, const Damage& damage) {
    // Only the surface of the latest target call shares the image's pixels; any other is ignored.
    if (!_s->image || surface != _s->surface) return;
    auto put = [this](int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) return;
        if (_s->shm)
            XShmPutImage(_s->display, _s->window, _s->gc, _s->image, x, y, x, y, unsigned(w), unsigned(h), False);
        else
            XPutImage(_s->display, _s->window, _s->gc, _s->image, x, y, x, y, unsigned(w), unsigned(h));
    };
    if (damage.full) {
        put(0, 0, surface->w, surface->h);
    } else {
        for (const Rect& r : damage.rects)
            put(int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height));
    }
    // The server has read the pixels before the next frame is drawn into them.
    XSync(_s->display, False);
}

} // namespace sdl
} // namespace zeng
