// Prints whether a window takes pointer input: "none" when its input region
// is empty (clicks pass through), "all" when it covers the whole window,
// "some" otherwise. The region is the one the X server routes clicks by: the
// input shape within the bounding shape, since a client may set the two in
// separate requests. Given a point of the screen, prints "in" when the region
// holds it and "out" when a click there passes through. With --visible, the
// same for the window's visible (bounding) shape instead. With --compositor,
// prints whether a compositing manager runs on the screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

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
  using OwnedRegion = std::unique_ptr<std::remove_pointer_t<Region>, int (*)(Region)>;
  const auto shape_of = [&](int which) {
    OwnedRegion region(XCreateRegion(), XDestroyRegion);
    int count = 0;
    int ordering = 0;
    const std::unique_ptr<XRectangle, int (*)(void*)> rects(
        XShapeGetRectangles(display.get(), window, which, &count, &ordering), XFree);
    for (int i = 0; i < count; ++i) XUnionRectWithRegion(&rects.get()[i], region.get(), region.get());
    return region;
  };
  const OwnedRegion region = shape_of(kind);
  if (kind == ShapeInput) XIntersectRegion(region.get(), shape_of(ShapeBounding).get(), region.get());
  if (argc == 4) {
    int px = 0;
    int py = 0;
    Window child = 0;
    XTranslateCoordinates(display.get(), attrs.root, window, std::atoi(argv[2]), std::atoi(argv[3]), &px, &py,
                          &child);
    std::puts(XPointInRegion(region.get(), px, py) ? "in" : "out");
    return 0;
  }
  const bool whole = XRectInRegion(region.get(), 0, 0, attrs.width, attrs.height) == RectangleIn;
  std::puts(XEmptyRegion(region.get()) ? "none" : whole ? "all" : "some");
  return 0;
}
