// Fault switches of the reference server: per page, the next N replies are spoiled in one chosen
// way, so that tests and manual runs can show how the client copes with a misbehaving server.
#pragma once

#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace qmr::server {

enum class FaultKind {
    ErrorPage,     // an HTML error page (first byte "<"), no reply marker
    Empty,         // a reply without body
    NoMarker,      // the normal reply with the reply marker taken out
    Delay,         // the normal reply after `delayMs` (past the client's time-out)
    Truncated,     // the normal reply cut short (`amount` bytes dropped; half when 0)
    CutConnection, // full length announced, the connection closed half-way
    StrayBytes,    // `amount` stray bytes (3 when 0) in front of a container
    ZeroLanes,     // the last bytes of `amount` (1 to 3) checksum lanes of a container zeroed
    Word,          // login or account check answered with `word`
    BrokenLine,    // a job configuration with a record line that lacks fields
};

struct Fault {
    FaultKind kind = FaultKind::ErrorPage;
    int count = 1;         // replies still to spoil
    QString word;          // for Word
    int amount = 0;        // for Truncated, StrayBytes, ZeroLanes
    int delayMs = 120000;  // for Delay
};

// Names as used by the --fault option and the faults file.
std::optional<FaultKind> faultKindFromName(const QString &name);
QString faultKindName(FaultKind kind);

// Parses "PAGE KIND [COUNT] [ARG]" (blanks or ":" between the parts; ARG is the word of Word, the
// byte count of Truncated/StrayBytes, the lane count of ZeroLanes, milliseconds of Delay).
std::optional<std::pair<QString, Fault>> parseFaultSwitch(const QString &text, QString *error = nullptr);

// Thread-safe registry keyed by page name (compared without letter case). "Progbox" names every
// program box file, "Update_Log.asp" the update list.
class FaultRegistry {
public:
    void set(const QString &page, const Fault &fault);
    void clear(const QString &page);
    void clearAll();
    // The fault for this reply, counting it down; nothing when the page has none left. Stray
    // bytes and zeroed lanes are only taken by a container reply.
    std::optional<Fault> take(const QString &page, bool containerReply = true);
    // Replies still to spoil for the page (0 when none).
    int remaining(const QString &page) const;

private:
    mutable std::mutex mutex_;
    std::map<QString, Fault> faults_;
};

} // namespace qmr::server
