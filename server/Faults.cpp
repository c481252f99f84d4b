/*
 * Maps fault kind names to kinds and back, parses fault switch text, and keeps the active faults
 * per page. parseFaultSwitch produces the page name and the Fault that FaultRegistry::set stores
 * under a trimmed, lower-cased key. take hands out and counts down that fault for each qualifying
 * reply until its count reaches zero, and remaining reports what is left. Every registry method
 * holds the same mutex.
 */
#include "server/Faults.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace qmr::server {

namespace {

struct KindName {
    FaultKind kind;
    const char *name;
};

// The single table behind both name lookups; a kind missing here has no name and cannot be parsed.
constexpr std::array<KindName, 10> kKindNames = {{
    {FaultKind::ErrorPage, "error-page"},
    {FaultKind::Empty, "empty"},
    {FaultKind::NoMarker, "no-marker"},
    {FaultKind::Delay, "delay"},
    {FaultKind::Truncated, "truncated"},
    {FaultKind::CutConnection, "cut-connection"},
    {FaultKind::StrayBytes, "stray-bytes"},
    {FaultKind::ZeroLanes, "zero-lanes"},
    {FaultKind::Word, "word"},
    {FaultKind::BrokenLine, "broken-line"},
}};

// Page keys ignore surrounding blanks and letter case, so " Login.ASP " and "login.asp" share one
// entry.
QString key(const QString &page)
{
    return page.trimmed().toLower();
}

} // namespace

// A linear, case-insensitive scan, so "Delay" and "DELAY" both give FaultKind::Delay.
std::optional<FaultKind> faultKindFromName(const QString &name)
{
    for (const KindName &k : kKindNames) {
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    }
    return std::nullopt;
}

QString faultKindName(FaultKind kind)
{
    for (const KindName &k : kKindNames) {
        if (k.kind == kind)
            return QLatin1String(k.name);
    }
    return {};
}

std::optional<std::pair<QString, Fault>> parseFaultSwitch(const QString &text, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<std::pair<QString, Fault>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The word of a Word fault may hold blanks ("Ver Error"): split off at most four parts.
    static const QRegularExpression sep(QStringLiteral("[\\s:]+"));
    QStringList parts;
    QString rest = text.trimmed();
    // Splits off at most three parts, then keeps whatever remains whole as the fourth: "Login.asp
    // word 2 Ver Error" gives Login.asp, word, 2 and "Ver Error".
    while (parts.size() < 3 && !rest.isEmpty()) {
        const QRegularExpressionMatch m = sep.match(rest);
        if (!m.hasMatch()) {
            parts << rest;
            rest.clear();
            break;
        }
        parts << rest.left(m.capturedStart());
        rest = rest.mid(m.capturedEnd());
    }
    if (!rest.isEmpty())
        parts << rest;
    if (parts.size() < 2)
        return fail(QStringLiteral("expected PAGE KIND [COUNT] [ARG]"));
    const std::optional<FaultKind> kind = faultKindFromName(parts.at(1));
    if (!kind)
        return fail(QStringLiteral("unknown fault kind: ") + parts.at(1));
    Fault fault;
    fault.kind = *kind;
    if (parts.size() > 2) {
        bool ok = false;
        // Without a count the fault spoils one reply; a given count must be a whole number of at
        // least 1.
        fault.count = parts.at(2).toInt(&ok);
        if (!ok || fault.count < 1)
            return fail(QStringLiteral("bad count: ") + parts.at(2));
    }
    if (parts.size() > 3) {
        const QString arg = parts.at(3);
        if (fault.kind == FaultKind::Word) {
            fault.word = arg;
        } else {
            bool ok = false;
            const int n = arg.toInt(&ok);
            if (!ok || n < 0)
                return fail(QStringLiteral("bad argument: ") + arg);
            // One numeric argument serves both cases: milliseconds for Delay, and an amount for
            // every other kind except Word.
            if (fault.kind == FaultKind::Delay)
                fault.delayMs = n;
            else
                fault.amount = n;
        }
    }
    if (fault.kind == FaultKind::Word && fault.word.isEmpty())
        return fail(QStringLiteral("a word fault needs its word"));
    return std::make_pair(parts.at(0), fault);
}

void FaultRegistry::set(const QString &page, const Fault &fault)
{
    const std::lock_guard lock(mutex_);
    // A second fault for the same page replaces the first rather than queueing behind it.
    faults_[key(page)] = fault;
}

void FaultRegistry::clear(const QString &page)
{
    const std::lock_guard lock(mutex_);
    faults_.erase(key(page));
}

void FaultRegistry::clearAll()
{
    const std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultRegistry::take(const QString &page, bool containerReply)
{
    const std::lock_guard lock(mutex_);
    const auto it = faults_.find(key(page));
    if (it == faults_.end())
        return std::nullopt;
    // Faults of a container's bytes wait for a container; an item file of the same page passes.
    const bool containerFault = it->second.kind == FaultKind::StrayBytes || it->second.kind == FaultKind::ZeroLanes;
    if (containerFault && !containerReply)
        return std::nullopt;
    Fault fault = it->second;
    // The entry is erased once its count reaches zero; the caller receives the copy taken before
    // the decrement.
    if (--it->second.count <= 0)
        faults_.erase(it);
    return fault;
}

int FaultRegistry::remaining(const QString &page) const
{
    const std::lock_guard lock(mutex_);
    const auto it = faults_.find(key(page));
    return it == faults_.end() ? 0 : it->second.count;
}

} // namespace qmr::server
