// Prints whether a window takes pointer input: "none" when its input region
// is empty (clicks pass through), "all" when it covers the whole window,
// "some" otherwise. Given a point of the screen, prints "in" when the region
// holds it and "out" when a click there passes through. With --visible, the
// same for the window's visible (bounding) shape instead. With --compositor,
// prints whether a compositing manager runs on the screen.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--compositor") == 0) {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return 1;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display.get()));
    const Atom selection = XInternAtom(display.get(), name.c_str(), False);
    std::puts(XGetSelectionOwner(display.get(), selection) != None ? "yes" : "no");
    return 0;
  }
  int kind = ShapeInput;
  if (argc > 1 && std::strcmp(argv[1], "--visible") == 0) {
    kind = ShapeBounding;
    --argc;
    ++argv;
  }
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "uso: x11-input-shape [--visible] <id da janela> [x y]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return 1;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display.get(), window, &attrs)) return 1;
  int count = 0;
  int ordering = 0;
  const std::unique_ptr<XRectangle, int (*)(void*)> rects(
      XShapeGetRectangles(display.get(), window, kind, &count, &ordering), XFree);
  if (argc == 4) {
    int px = 0;
    int py = 0;
    Window child = 0;
    XTranslateCoordinates(display.get(), attrs.root, window, std::atoi(argv[2]), std::atoi(argv[3]), &px, &py,
                          &child);
    bool in = false;
    for (int i = 0; i < count && !in; ++i) {
      const XRectangle& r = rects.get()[i];
      in = r.x <= px && px < r.x + r.width && r.y <= py && py < r.y + r.height;
    }
    std::puts(in ? "in" : "out");
    return 0;
  }
  const XRectangle* first = rects.get();
  const bool whole = count == 1 && first->x <= 0 && first->y <= 0 && first->x + first->width >= attrs.width &&
                     first->y + first->height >= attrs.height;
  std::puts(count == 0 ? "none" : whole ? "all" : "some");
  return 0;
}
