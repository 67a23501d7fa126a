#ifndef COMPOSITING_H
#define COMPOSITING_H

// Whether the window system shows what lies under a window's translucent
// pixels. An X server without a compositing manager shows them black: a
// translucent window over the whole classroom then hides it.
class Compositing
{
public:
    // On X, true while a compositing manager owns the screen's
    // _NET_WM_CM_S<n> selection; other window systems compose themselves.
    static bool showsTranslucentWindows();
};

#endif // COMPOSITING_H
