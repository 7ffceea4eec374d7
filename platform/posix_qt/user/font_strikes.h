// A bitmap face's strikes (its drawings at fixed pixel sizes), each made
// known to the toolkit. Fontconfig lists all strikes of a bitmap-only face in
// one entry, and the toolkit takes only the first of them: every other size
// would be drawn with that one strike. A copy of the face whose strike list
// starts with another strike registers that one as well. A strike's record
// points into the bitmap tables by offsets, so the records' order is free.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The strikes a TrueType face lists in its EBLC table; 0 for a face
// without one and for data that is no such face.
int StrikeCount(const QByteArray& face);

// The face with its strike list starting at strike (and the others after it
// in their order); empty where the face has no such strike.
QByteArray WithStrikeFirst(const QByteArray& face, int strike);

// REQUIRES: UI thread, after the application object exists. Adds the face
// in path to the application's fonts, one registration for each strike;
// the family, or empty where the file is missing or no face.
QString AddFaceWithItsStrikes(const QString& path);

}  // namespace platform
