#include "ui/TForm1.h"

void TForm1::SetTopmost(bool on) {
    if (!isVisible())
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
}
