#pragma once
#include "ui/TForm1.h"

#include <QWidget>

#include <map>
#include <set>
#include <string>

// Everything the options show on the window, as one line of text per facet,
// so that tests can compare whole states and name what differs.
using WindowState = std::map<std::string, std::string>;

WindowState StateOf(const TForm1& form);

// The facets whose text differs between two states.
std::set<std::string> DifferingFacets(const WindowState& a, const WindowState& b);

// The option fields in the settings file's notation, "0,0,1,1,0,0,1,1,0".
std::string OptionsText(const AppSystemOptions& options);

// Counts and dismisses every modal window that opens while it lives; for
// checking that an operation reports nothing.
class ModalWatch {
  public:
    ModalWatch();
    ~ModalWatch();
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    int Seen() const { return seen_; }

  private:
    class QTimer* timer_;
    int seen_ = 0;
};
