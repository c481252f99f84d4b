#include "client/core/ReCheck.h"

#include "cmpzip/EnCode.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmr;

namespace {
const std::string kPass = "pass";

// A real container of a payload, as the library writes it.
QByteArray container(const QByteArray &payload)
{
    QTemporaryDir dir;
    QFile src(dir.filePath(QStringLiteral("src")));
    EXPECT_TRUE(src.open(QIODevice::WriteOnly));
    src.write(payload);
    src.close();
    std::string note = "n";
    EXPECT_EQ(cmpzip::EncodeContainer(src.fileName().toStdString(), dir.filePath(QStringLiteral("c")).toStdString(), kPass, note), 0);
    QFile c(dir.filePath(QStringLiteral("c")));
    EXPECT_TRUE(c.open(QIODevice::ReadOnly));
    return c.readAll();
}

// The payload the library decodes from the bytes, or the failure code.
QByteArray decoded(QByteArray bytes)
{
    std::string note;
    const int rc = cmpzip::decodeInPlace(reinterpret_cast<std::uint8_t *>(bytes.data()), size_t(bytes.size()), kPass, note);
    return rc == 0 ? bytes.mid(97) : QByteArray("failed ") + QByteArray::number(rc);
}

QByteArray randomPayload(int size)
{
    QByteArray p(size, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (char &c : p)
        c = char(rng.bounded(1, 256)); // no zero bytes: a zeroed byte is always damage
    return p;
}
} // namespace

TEST(ReCheck, IntactContainer)
{
    const QByteArray payload = randomPayload(1001);
    QByteArray bytes = container(payload);
    const QByteArray before = bytes;
    const ReCheckResult r = reCheck(bytes);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.shift, 0);
    EXPECT_EQ(bytes, before);
}

TEST(ReCheck, ZeroedLastBytesAreRepaired)
{
    const QByteArray payload = randomPayload(1001);
    const QByteArray good = container(payload);
    struct Case {
        const char *name;
        int lanes;
        int code;
    };
    for (const Case &c : {Case{"one lane", 1, 1}, Case{"two lanes", 2, 2}, Case{"three lanes", 3, 3}}) {
        QByteArray bytes = good;
        for (int k = 0; k < c.lanes; ++k)
            bytes[bytes.size() - 1 - k] = 0;
        const QByteArray damaged = bytes;
        const ReCheckResult r = reCheck(bytes);
        EXPECT_EQ(r.code, c.code) << c.name;
        if (c.code < 3) {
            EXPECT_EQ(bytes, good) << c.name;
            EXPECT_EQ(decoded(bytes), payload) << c.name;
        } else {
            EXPECT_EQ(bytes, damaged) << c.name;
        }
    }
}

TEST(ReCheck, StrayLeadingBytes)
{
    const QByteArray payload = randomPayload(999);
    const QByteArray good = container(payload);
    for (int stray : {1, 3, 4, 10}) {
        QByteArray bytes = QByteArray(stray, '\n') + good;
        ReCheckResult r = reCheck(bytes);
        EXPECT_EQ(r.code, 0) << stray;
        EXPECT_EQ(r.shift, stray) << stray;
        // Damage behind stray bytes is repaired in the right lane too.
        bytes[bytes.size() - 1] = 0;
        r = reCheck(bytes);
        EXPECT_EQ(r.code, 1) << stray;
        EXPECT_EQ(bytes.mid(stray), good) << stray;
    }
    QByteArray eleven = QByteArray(11, '\n') + good;
    EXPECT_EQ(reCheck(eleven).code, 4);
}

TEST(ReCheck, ShortReplies)
{
    QByteArray empty;
    EXPECT_EQ(reCheck(empty).code, 5);
    QByteArray eleven(11, 'x');
    EXPECT_EQ(reCheck(eleven).code, 5);
    // A header alone: with a stored checksum of zeros it agrees; otherwise its lanes have no
    // byte to repair and the header is never written into.
    QByteArray cut = container(QByteArrayLiteral("ab")).left(97);
    const QByteArray before = cut;
    const ReCheckResult r = reCheck(cut);
    EXPECT_NE(r.code, 1);
    EXPECT_NE(r.code, 2);
    EXPECT_EQ(cut, before);
    const auto &key = cmpzip::keyTable();
    for (int m = 0; m < 4; ++m)
        cut[8 + m] = char(key[quint8(cut[4]) + m]);
    EXPECT_EQ(reCheck(cut).code, 0);
}
