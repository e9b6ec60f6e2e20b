#include "screen/portal/CursorMatchLocator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

WindowPlacement WindowPlacement::FromPointer(LogicalPoint cursor, double windowX, double windowY,
                                             double unitsPerWindowUnit) {
    WindowPlacement placement;
    placement.units_ = unitsPerWindowUnit;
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

} // namespace

void CursorMatchLocator::AddEvent(double windowX, double windowY) {
    const LogicalPoint event{windowX, windowY};
    if (!recentEvents_.empty() && Same(recentEvents_.back(), event))
        return;
    recentEvents_.push_back(event);
    if (recentEvents_.size() > kReach + 1)
        recentEvents_.erase(recentEvents_.begin());
    for (Report& report : reports_)
        if (report.eventsAfter < kReach) {
            report.events.push_back(event);
            ++report.eventsAfter;
        }
}

// The first report stays evidence after the history moved on.
void CursorMatchLocator::AddReport(LogicalPoint cursor) {
    if (recentEvents_.empty() || (!reports_.empty() && Same(reports_.back().cursor, cursor)))
        return;
    reports_.push_back({cursor, recentEvents_, recentEvents_.back(), 0});
    if (reports_.size() > kReports)
        reports_.erase(reports_.begin() + 1);
}

CursorMatchLocator::Origin CursorMatchLocator::OriginOf(LogicalPoint report, LogicalPoint event,
                                                        double unitsPerWindowUnit) {
    const LogicalPoint origin =
        WindowPlacement::FromPointer(report, event.x, event.y, unitsPerWindowUnit).Origin();
    return {origin.x, origin.y};
}

// Each report before the newest counts once for every origin that one of its
// events proposes.
std::vector<CursorMatchLocator::Origin>
CursorMatchLocator::BestExplaining(double unitsPerWindowUnit) const {
    std::map<Origin, std::size_t> explained;
    for (std::size_t r = 0; r + 1 < reports_.size(); ++r) {
        std::set<Origin> origins;
        for (const LogicalPoint& event : reports_[r].events)
            origins.insert(OriginOf(reports_[r].cursor, event, unitsPerWindowUnit));
        for (const Origin& origin : origins)
            ++explained[origin];
    }
    std::size_t bestCount = 0;
    for (const auto& entry : explained)
        bestCount = std::max(bestCount, entry.second);
    std::vector<Origin> best;
    for (const auto& [origin, count] : explained)
        if (count == bestCount)
            best.push_back(origin);
    return best;
}

std::optional<LocatedWindow>
CursorMatchLocator::Locate(double unitsPerWindowUnit,
                           const std::optional<WindowPlacement>& current) const {
    if (reports_.empty())
        return std::nullopt;
    const auto placed = [&](const Origin& origin, bool tied) {
        return LocatedWindow{
            WindowPlacement::AtOrigin({origin.first, origin.second}, unitsPerWindowUnit), tied};
    };
    const Origin first =
        OriginOf(reports_.front().cursor, reports_.front().eventWhenCame, unitsPerWindowUnit);
    if (reports_.size() == 1)
        return placed(first, true);
    const std::vector<Origin> best = BestExplaining(unitsPerWindowUnit);
    if (best.size() == 1)
        return placed(best.front(), false);
    const auto among = [&](const Origin& origin) {
        return std::find(best.begin(), best.end(), origin) != best.end();
    };
    const Origin atRest =
        OriginOf(reports_.back().cursor, recentEvents_.back(), unitsPerWindowUnit);
    const std::optional<Origin> kept =
        current ? std::optional(Origin{current->Origin().x, current->Origin().y}) : std::nullopt;
    for (const std::optional<Origin>& choice : {std::optional(atRest), kept, std::optional(first)})
        if (choice && among(*choice))
            return placed(*choice, true);
    return std::nullopt;
}
