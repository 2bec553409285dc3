// The graphics calls over the machine's display model: pages, planes, palette.
#include "platform/graphics.h"

#include <algorithm>
#include <cstdio>

#include "machine_state.h"

// Keeps the graphics calls' state in the current Machine: the two pages, the palette and the last
// result. initgraph opens the display backend, which needs a registered driver or a nonzero driver
// number. Drawing and plane access go to the active page, while the visual page is chosen
// separately. Failures are stored for graphresult and put into words by grapherrormsg.
const BgiDriver PC98_driver{"PC98"};

using pc98::Machine;

int registerbgidriver(const BgiDriver& driver) {
    // Compared by address, so a copy of PC98_driver is refused even with the same name.
    if (&driver != &PC98_driver) {
        Machine::get().graphics.last_result = grInvalidDriver;
        return grInvalidDriver;
    }
    Machine::get().graphics.driver_registered = true;
    return 0;
}

void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver*/) {
    Machine& m = Machine::get();
    if (!m.graphics.driver_registered && (graphdriver == nullptr || *graphdriver == 0)) {
        // Without a linked-in driver the library would look for a driver file.
        m.graphics.last_result = grNotDetected;
        m.graphics.last_error_reason = "no driver registered";
        return;
    }
    // A repeated call keeps the pages, page selection and palette, and leaves both caller
    // variables unwritten.
    if (m.graphics.open) {
        m.graphics.last_result = grOk;
        return;
    }
    std::string reason;
    if (!m.open_display(reason)) {
        m.graphics.last_result = grNotDetected;
        m.graphics.last_error_reason = reason;
        return;
    }
    m.display.active = m.display.visual = 0;
    if (graphdriver != nullptr) *graphdriver = 1;
    if (graphmode != nullptr) *graphmode = 0;
    m.graphics.last_result = grOk;
}

int graphresult() {
    Machine& m = Machine::get();
    int result = m.graphics.last_result;
    // Reading resets the result, so a second call in a row returns grOk.
    m.graphics.last_result = grOk;
    return result;
}

const char* grapherrormsg(int errorcode) {
    Machine& m = Machine::get();
    switch (errorcode) {
        case grOk: return "No error";
        case grNoInitGraph: return "(BGI) graphics not installed";
        case grNotDetected:
            // The returned pointer refers to the machine's own string, which the next message
            // built here overwrites.
            m.graphics.error_text = "Graphics hardware not detected";
            if (!m.graphics.last_error_reason.empty()) m.graphics.error_text += " (" + m.graphics.last_error_reason + ")";
            return m.graphics.error_text.c_str();
        case grInvalidDriver: return "Invalid device driver file";
        case grInvalidMode: return "Invalid graphics mode for selected driver";
        default:
            m.graphics.error_text = "Graphics error #" + std::to_string(errorcode);
            return m.graphics.error_text.c_str();
    }
}

void setactivepage(int page) {
    // Other numbers are ignored, since cleardevice and graphics_plane index the pages with this
    // value unchecked.
    if (page == 0 || page == 1) Machine::get().display.active = page;
}

void setvisualpage(int page) {
    if (page == 0 || page == 1) Machine::get().display.visual = page;
}

void cleardevice() {
    Machine& m = Machine::get();
    for (auto& plane : m.display.pages[m.display.active]) plane.fill(0);
}

void closegraph() {
    Machine& m = Machine::get();
    // Pages and palette outlive the close; only the backend and the open flag change.
    if (!m.graphics.open) return;
    if (m.backend()) m.backend()->close();
    m.graphics.open = false;
}

void setrgbpalette(int index, int red, int green, int blue) {
    if (index < 0 || index > 15) return;
    // Clamps rather than wraps: 20 becomes 15 and -3 becomes 0.
    auto component = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 15)); };
    Machine::get().display.palette[index] = {component(red), component(green), component(blue)};
}

std::uint8_t* graphics_plane(int plane) {
    Machine& m = Machine::get();
    // The mask wraps the plane number, so 5 gives plane 1. The pointer stays with this page after
    // a later setactivepage.
    return m.display.pages[m.display.active][plane & 3].data();
}
