#pragma once

#include <QIcon>

// The picture that tells whether something has attached files: a paper-clip, greyed when there
// are none, and in the text colour with a badge holding the number of files when there are.
// Drawn at whatever size and pixel ratio it is asked for (200 % displays stay sharp) in the
// colours of the application's palette, so a high-contrast theme gets its own contrast.
namespace AttachmentBadge {
QIcon icon(int count);
// The badge's text: the number, "99+" above 99.
QString countText(int count);
}
