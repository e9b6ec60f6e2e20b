// The pointer's shape during a sampling drag.
#include "ui/TForm1.h"
#include "ui/TPaintBox.h"

// A cross shows the exact pixel that is sampled. The pressed viewer holds
// the pointer's implicit grab until the release, so its cursor is shown over
// the whole screen; any end of the drag gives the normal pointer back at
// once, even while the button is still held.
void TForm1::ShowDragPointer(TPaintBox* viewer, bool dragging) {
    if (dragging)
        viewer->setCursor(Qt::CrossCursor);
    else
        viewer->unsetCursor();
}
