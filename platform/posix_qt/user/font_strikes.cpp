/*
 * Registers a font file with the toolkit once for each bitmap strike it holds. The path goes from
 * reading the file, through locating the strike list in the EBLC table, to byte-level copies that
 * differ only in the order of their strike records. A face without a usable list counts zero
 * strikes and is offered to the toolkit just once, unchanged.
 */
#include "font_strikes.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr qsizetype kTableRecord = 16;    // tag, checksum, offset, length
constexpr qsizetype kTablesStart = 12;    // after the offset table's header
constexpr qsizetype kStrikeRecord = 48;   // EBLC's bitmapSizeTable
constexpr qsizetype kStrikesStart = 8;    // after EBLC's version and count

struct StrikeList {
  qsizetype first = 0;  // offset of the first strike's record in the face
  int count = 0;
};

quint32 ReadU32(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData()) + at);
}

StrikeList FindStrikes(const QByteArray& face) {
  if (face.size() < kTablesStart) return {};
  const int tables = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(face.constData()) + 4);
  if (kTablesStart + kTableRecord * tables > face.size()) return {};
  for (int i = 0; i < tables; ++i) {
    const qsizetype record = kTablesStart + kTableRecord * i;
    if (std::memcmp(face.constData() + record, "EBLC", 4) != 0) continue;
    const quint64 offset = ReadU32(face, record + 8);
    const quint64 length = ReadU32(face, record + 12);
    // Both values were read as 32 bits and widened to 64, so their sum cannot wrap past the size
    // check.
    if (length < kStrikesStart || offset + length > static_cast<quint64>(face.size())) return {};
    const quint64 count = ReadU32(face, static_cast<qsizetype>(offset) + 4);
    // Dividing the space left bounds the count without a multiplication: a table of 104 bytes
    // holds at most (104 - 8) / 48 = 2 records.
    if (count > (length - kStrikesStart) / kStrikeRecord) return {};
    return StrikeList{static_cast<qsizetype>(offset) + kStrikesStart, static_cast<int>(count)};
  }
  return {};
}

}  // namespace

int StrikeCount(const QByteArray& face) { return FindStrikes(face).count; }

QByteArray WithStrikeFirst(const QByteArray& face, int strike) {
  const StrikeList strikes = FindStrikes(face);
  if (strike < 0 || strike >= strikes.count) return QByteArray();
  QByteArray copy = face;
  char* records = copy.data() + strikes.first;
  // For strike 2 of A B C D, C is saved, A and B (96 bytes) move up one record, and C goes in
  // front, giving C A B D.
  char chosen[kStrikeRecord];
  std::memcpy(chosen, records + kStrikeRecord * strike, kStrikeRecord);
  std::memmove(records + kStrikeRecord, records, kStrikeRecord * strike);
  std::memcpy(records, chosen, kStrikeRecord);
  return copy;
}

QString AddFaceWithItsStrikes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  const QByteArray face = file.readAll();
  QString family;
  // The face as it is (strike 0 first, or an outline face), then a copy for
  // each further strike.
  const int strikes = StrikeCount(face);
  for (int strike = 0; strike < std::max(strikes, 1); ++strike) {
    const int id = QFontDatabase::addApplicationFontFromData(strike == 0 ? face : WithStrikeFirst(face, strike));
    // A copy the toolkit refuses is skipped; the family comes from the first registration that
    // names one.
    if (id < 0) continue;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (family.isEmpty() && !families.isEmpty()) family = families.first();
  }
  return family;
}

}  // namespace platform
