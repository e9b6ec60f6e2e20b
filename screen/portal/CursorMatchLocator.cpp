/*
 * Gathers a drag's window events and cast pointer reports, then votes on where the window lies.
 * AddEvent and AddReport fill two short histories of distinct points, and the first report that
 * finds an event is kept aside with that event. Locate changes nothing: it pairs every kept report
 * with every kept event and returns a placement only when one origin wins outright or a tie can be
 * settled.
 */
#include "screen/portal/CursorMatchLocator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

WindowPlacement WindowPlacement::FromPointer(LogicalPoint cursor, double windowX, double windowY,
                                             double unitsPerWindowUnit) {
    WindowPlacement placement;
    placement.units_ = unitsPerWindowUnit;
    // A cursor at 733.3 and an event at 133.5, at 1 unit each, give 599.8 and so origin 600.
    placement.originX_ = std::round(cursor.x - windowX * unitsPerWindowUnit);
    placement.originY_ = std::round(cursor.y - windowY * unitsPerWindowUnit);
    return placement;
}

LogicalPoint WindowPlacement::DesktopPointOf(double windowX, double windowY) const {
    return {originX_ + windowX * units_, originY_ + windowY * units_};
}

WindowPlacement WindowPlacement::AtOrigin(LogicalPoint origin, double unitsPerWindowUnit) {
    WindowPlacement placement;
    placement.units_ = unitsPerWindowUnit;
    placement.originX_ = origin.x;
    placement.originY_ = origin.y;
    return placement;
}

namespace {

bool Same(LogicalPoint a, LogicalPoint b) {
    return a.x == b.x && a.y == b.y;
}

// Keeps the newest `limit` distinct points, oldest first.
void Remember(std::vector<LogicalPoint>& points, LogicalPoint point, std::size_t limit) {
    // A repeat keeps its old place, so a resting pointer cannot push other positions out of the
    // history.
    if (std::any_of(points.begin(), points.end(), [&](LogicalPoint p) { return Same(p, point); }))
        return;
    points.push_back(point);
    if (points.size() > limit)
        points.erase(points.begin());
}

} // namespace

void CursorMatchLocator::AddEvent(double windowX, double windowY) {
    Remember(events_, {windowX, windowY}, kHistory);
}

void CursorMatchLocator::AddReport(LogicalPoint cursor) {
    // Set once and never replaced, so one locator serves one drag. Reports that come before any
    // event do not qualify.
    if (!firstReport_ && !events_.empty()) {
        firstReport_ = cursor;
        eventAtFirstReport_ = events_.back();
    }
    Remember(reports_, cursor, kHistory);
}

std::optional<WindowPlacement>
CursorMatchLocator::Locate(double unitsPerWindowUnit,
                      const std::optional<WindowPlacement>& current) const {
    using Origin = std::pair<double, double>;
    const auto originOf = [&](LogicalPoint report, LogicalPoint event) {
        const LogicalPoint origin =
            WindowPlacement::FromPointer(report, event.x, event.y, unitsPerWindowUnit).Origin();
        return Origin{origin.x, origin.y};
    };
    // The first report and its event stay evidence after the history moved
    // on.
    std::vector<LogicalPoint> reports = reports_;
    std::vector<LogicalPoint> events = events_;
    if (firstReport_) {
        // The limit is one higher so that adding the pinned point drops none of the 16 recent
        // ones.
        Remember(reports, *firstReport_, kHistory + 1);
        Remember(events, *eventAtFirstReport_, kHistory + 1);
    }
    // Sets of report indices count a report once per origin, even if two events round to the same
    // one. Events at 10, 20 and 35 with reports at 110 and 120 give origin 100 both reports and
    // every other origin one, so 100 wins.
    std::map<Origin, std::set<std::size_t>> explained;
    for (std::size_t r = 0; r < reports.size(); ++r)
        for (const LogicalPoint& event : events)
            explained[originOf(reports[r], event)].insert(r);
    std::size_t bestCount = 0;
    for (const auto& entry : explained)
        bestCount = std::max(bestCount, entry.second.size());
    std::vector<Origin> best;
    for (const auto& [origin, reports] : explained)
        if (reports.size() == bestCount)
            best.push_back(origin);
    const auto among = [&](const Origin& origin) {
        // Exact comparison works because the proposed origins are whole numbers.
        return std::find(best.begin(), best.end(), origin) != best.end();
    };
    std::optional<Origin> chosen;
    if (best.size() == 1)
        chosen = best.front();
    else if (current && among({current->Origin().x, current->Origin().y}))
        chosen = Origin{current->Origin().x, current->Origin().y};
    else if (firstReport_ && among(originOf(*firstReport_, *eventAtFirstReport_)))
        chosen = originOf(*firstReport_, *eventAtFirstReport_);
    // Reached without reports or events, or when a tie includes neither fallback.
    if (!chosen)
        return std::nullopt;
    return WindowPlacement::AtOrigin({chosen->first, chosen->second}, unitsPerWindowUnit);
}
