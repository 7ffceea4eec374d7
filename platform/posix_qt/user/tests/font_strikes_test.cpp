// A bitmap face's strikes, each made known to the toolkit by a copy of the
// face with that strike first.
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "font_strikes.h"

namespace {

const char kClassicFace[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";

QByteArray ClassicFace() {
  QFile file(kClassicFace);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the face's strike table starts.
quint32 StrikeTableOffset(const QByteArray& face) {
  const int tables = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(face.constData()) + 4);
  for (int i = 0; i < tables; ++i) {
    const char* record = face.constData() + 12 + 16 * i;
    if (QByteArray(record, 4) == "EBLC") return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(record) + 8);
  }
  ADD_FAILURE() << "no strike table";
  return 0;
}

// The strikes' pixel heights in their order (ppemY of each record).
std::vector<int> StrikeHeights(const QByteArray& face) {
  std::vector<int> heights;
  const quint32 offset = StrikeTableOffset(face);
  for (int s = 0; s < platform::StrikeCount(face); ++s)
    heights.push_back(static_cast<uchar>(face.at(offset + 8 + 48 * s + 45)));
  return heights;
}

TEST(FontStrikes, ACopyListsTheChosenStrikeFirstAndChangesNothingElse) {
  const QByteArray face = ClassicFace();
  if (face.isEmpty()) GTEST_SKIP() << kClassicFace << " is missing (the package fonts-wine)";
  ASSERT_EQ(platform::StrikeCount(face), 3);
  EXPECT_EQ(StrikeHeights(face), (std::vector<int>{13, 16, 20}));
  const QByteArray third = platform::WithStrikeFirst(face, 2);
  ASSERT_EQ(third.size(), face.size());
  EXPECT_EQ(StrikeHeights(third), (std::vector<int>{20, 13, 16}));
  int differing = 0;
  for (qsizetype i = 0; i < face.size(); ++i) differing += face.at(i) != third.at(i);
  EXPECT_LE(differing, 3 * 48);  // the three records, nothing outside them
  EXPECT_EQ(platform::WithStrikeFirst(face, 0), face);
  EXPECT_TRUE(platform::WithStrikeFirst(face, 3).isEmpty());
  EXPECT_TRUE(platform::WithStrikeFirst(face, -1).isEmpty());
}

TEST(FontStrikes, DataThatIsNoSoundFaceHasNoStrikes) {
  const QByteArray face = ClassicFace();
  if (face.isEmpty()) GTEST_SKIP() << kClassicFace << " is missing (the package fonts-wine)";
  EXPECT_EQ(platform::StrikeCount(QByteArray()), 0);
  EXPECT_EQ(platform::StrikeCount(QByteArray("OTTO")), 0);
  EXPECT_EQ(platform::StrikeCount(face.left(200)), 0);  // the table lies beyond the end
  // A strike count larger than the table can hold.
  QByteArray forged = face;
  qToBigEndian<quint32>(0x10000000u, reinterpret_cast<uchar*>(forged.data()) + StrikeTableOffset(face) + 4);
  EXPECT_EQ(platform::StrikeCount(forged), 0);
  EXPECT_TRUE(platform::WithStrikeFirst(forged, 1).isEmpty());
}

}  // namespace
