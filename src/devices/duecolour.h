#pragma once

#include <QDateTime>
#include <QVariant>
#include <array>

class SettingsModel;

// The colour of a device row by the days left until its next service (getbarvazarizeni).
// Colours are in the settings' layout 0x00BBGGRR.
struct DueColours
{
    std::array<int, 6> thresholds{0, 7, 14, 32, 64, 128};
    // znuladnus .. zsestdnus: d <= T0, T0 < d <= T1, ..., d > T5
    std::array<quint32, 7> due{16744703, 255, 5855743, 7124735, 65535, 8454143, 16777215};
    quint32 inactive = 8421440;       // zdeaktivovanes
    quint32 noCycle = 16777215;       // bezcyklus
    quint32 decommissioned = 12615808; // vyrazenes

    static constexpr quint32 white = 16777215;

    // The current values of the "barvy" colours and the zdnu thresholds.
    static DueColours fromSettings(const SettingsModel &settings);

    // The colour of a row. `active`, `nextdate` and `decommission` as the list gives them
    // (bool, QDateTime, or invalid for NULL); `now` the current local date and time. A
    // decommission or next date that is the no-date placeholder counts as no date.
    quint32 colour(const QVariant &active, const QVariant &nextdate, const QVariant &decommission,
                   const QDateTime &now) const;
};

namespace DueDates {
// Date cells earlier than the no-date placeholder plus ten days (or empty) are drawn in the
// background colour, so unset dates do not show.
bool isInvisible(const QVariant &date);
}
