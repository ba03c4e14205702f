// Prints whether a window takes pointer input: "none" when its input region
// is empty (clicks pass through), "all" when it covers the whole window,
// "some" otherwise.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: x11-input-shape <id da janela>\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return 1;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display.get(), window, &attrs)) return 1;
  int count = 0;
  int ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display.get(), window, ShapeInput, &count, &ordering);
  const bool whole = count == 1 && rects[0].x <= 0 && rects[0].y <= 0 &&
                     rects[0].x + rects[0].width >= attrs.width && rects[0].y + rects[0].height >= attrs.height;
  std::puts(count == 0 ? "none" : whole ? "all" : "some");
  if (rects) XFree(rects);
  return 0;
}
