// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/networks/networks_file.h"

#include "list/texts/language_table.h"

#include "list/texts/remote_texts.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace {

using Kind = NetworksProblem::Kind;

// Turns the bytes of a networks file into settings and settings back into text, keeping the
// comments, blank lines and key order around them. ParseNetworks runs a Reader line by line; each
// setting goes through ApplySetting, which can also be called on its own, and CheckNetworks then
// looks at the sections as a whole. Reading stops at the first problem, so the file in a result
// counts only when no problem is set. NetworksText follows the layout the Reader recorded and adds
// keys set since. Problems travel as plain data until NetworksProblemText puts them into words.
constexpr std::array<const char*, 6> kKeys = {kKeyNetwork, kKeyRelay,    kKeyStatus,
                                              kKeyProbe,   kKeyShutdown, kKeyWakeCommand};

// Compares exactly, case included: "Relay" is not a key.
bool IsKey(const QString& key) {
  return std::any_of(kKeys.begin(), kKeys.end(), [&](const char* known) { return key == QLatin1String(known); });
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Covers U+0000 to U+001F, U+007F and U+0080 to U+009F; tabAllowed exempts the tab alone.
bool HasControlCharacter(const QString& text, bool tabAllowed) {
  return std::any_of(text.begin(), text.end(), [&](QChar c) {
    return (c.unicode() < 0x20 && !(tabAllowed && c == u'\t')) || c.unicode() == 0x7f ||
           (c.unicode() >= 0x80 && c.unicode() < 0xa0);
  });
}

// Where a comment after a value starts: a ";" or "#" after a blank; -1 for none.
qsizetype CommentStart(const QString& text) {
  // Starts at 1 because a mark counts only after a blank: "a;b" holds no comment, nor does a ";"
  // directly after the "=".
  for (qsizetype i = 1; i < text.size(); ++i)
    if ((text[i] == u';' || text[i] == u'#') && IsBlank(text[i - 1])) return i;
  return -1;
}

// Splits "value   ; comment" into the value (trimmed) and the comment with the
// blanks before it.
std::pair<QString, QString> ValueAndComment(const QString& text) {
  const qsizetype start = CommentStart(text);
  if (start < 0) return {text.trimmed(), {}};
  qsizetype end = start;
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return {text.left(end).trimmed(), text.mid(end)};
}

NetworksProblem Problem(Kind kind, const QString& key = {}, const QString& value = {}, const QString& other = {}) {
  NetworksProblem problem;
  problem.kind = kind;
  problem.key = key;
  problem.value = value;
  problem.other = other;
  return problem;
}

QString StatusText(StatusWay status) {
  return status == StatusWay::Relay ? QStringLiteral("relay") : QStringLiteral("direct");
}

// The value `network` has for `key`, as the file writes it.
QString SettingText(const NetworkSettings& network, const QString& key) {
  if (key == QLatin1String(kKeyNetwork)) return QString::fromStdString(network.network.Text());
  if (key == QLatin1String(kKeyRelay)) return network.relay;
  if (key == QLatin1String(kKeyStatus)) return StatusText(network.status);
  if (key == QLatin1String(kKeyProbe)) return ProbeText(network.probe);
  if (key == QLatin1String(kKeyShutdown)) return network.shutdown;
  // Whatever is no other key counts as the wake command, so the key must be a known one.
  // NetworksText takes its keys from kKeys and from the layout, where the Reader puts only names
  // that passed IsKey.
  return network.wakeCommand;
}

// Whether a key that the file did not have must be written: it is set, and
// not to its default.
bool Written(const NetworkSettings& network, const QString& key) {
  if (key == QLatin1String(kKeyNetwork)) return true;
  if (key == QLatin1String(kKeyRelay)) return network.HasRelay();
  if (key == QLatin1String(kKeyStatus)) return network.status != StatusWay::Direct;
  if (key == QLatin1String(kKeyProbe)) return network.probe != CheckPlan{Check::Icmp()};
  if (key == QLatin1String(kKeyShutdown)) return network.shutdown != QLatin1String(kDefaultShutdownCommand);
  return network.wakeCommand != QLatin1String(kDefaultWakeCommand);
}

// What reading a file collects while it goes.
class Reader {
public:
  NetworksParse Read(const QByteArray& bytes);

private:
  std::optional<NetworksProblem> Line(const QString& line);
  std::optional<NetworksProblem> Section(const QString& line);
  std::optional<NetworksProblem> Setting(const QString& line);

  // Moved out when Read returns, so one Reader serves one file.
  NetworksParse parse_;
  QStringList kept_;  // comment and blank lines not yet given to a line after them
  // 1-based once reading starts. Section and Setting store it in the layout, and Read puts it into
  // a problem.
  int line_ = 0;
};

NetworksParse Reader::Read(const QByteArray& bytes) {
  QByteArray text = bytes;
  // Drops a UTF-8 byte order mark. NetworksText writes none, so a saved file no longer has it.
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  // Splitting before decoding works because the byte 0x0A stands only for a line feed in UTF-8; a
  // decoding error can then be tied to its line.
  const QList<QByteArray> lines = text.split('\n');
  // "a\nb\n" splits into three pieces, the last one empty. Kept as a line, it would be written
  // back as an extra blank line, and the file would grow with each read and save.
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // The last piece is what follows the last line break: nothing, usually.
    if (i + 1 == lines.size() && lines[i].isEmpty()) break;
    line_ = static_cast<int>(i + 1);
    QByteArray bytesOfLine = lines[i];
    // Lines ending in "\r\n" are accepted, but NetworksText ends its lines with "\n" alone.
    if (bytesOfLine.endsWith('\r')) bytesOfLine.chop(1);
    // A new decoder for each line carries no state over from the line before.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString line = decoder.decode(bytesOfLine);
    std::optional<NetworksProblem> problem =
        decoder.hasError() ? std::optional(Problem(Kind::NotUtf8)) : Line(line);
    if (problem) {
      // Line, Section, Setting and ApplySetting return problems without a line; it is filled in
      // here for all of them.
      problem->line = line_;
      parse_.problem = problem;
      return std::move(parse_);
    }
  }
  // What is still kept precedes no header or setting. Without this step, comments at the end of
  // the file would be lost on a save.
  parse_.file.trailingLines = kept_;
  // Runs after the last line because the keys of a section may come in any order: "status = relay"
  // may stand above its "relay".
  parse_.problem = CheckNetworks(parse_.file);
  return std::move(parse_);
}

std::optional<NetworksProblem> Reader::Line(const QString& line) {
  const QString trimmed = line.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
    // Kept untrimmed, so a comment's indentation survives a save. Headers and settings are passed
    // on trimmed and lose theirs.
    kept_ << line;
    return std::nullopt;
  }
  if (trimmed.startsWith(u'[')) return Section(trimmed);
  return Setting(trimmed);
}

std::optional<NetworksProblem> Reader::Section(const QString& line) {
  const qsizetype close = line.indexOf(u']');
  if (close < 0) return Problem(Kind::BadSectionName);
  const QString name = line.mid(1, close - 1).trimmed();
  const QString after = line.mid(close + 1);
  const QString rest = after.trimmed();
  // After a header the comment mark needs no blank before it, unlike after a value: "[Lab 2];x" is
  // accepted.
  const bool onlyComment = rest.isEmpty() || rest.startsWith(u';') || rest.startsWith(u'#');
  if (!onlyComment || CheckNetworkName(name)) return Problem(Kind::BadSectionName);
  if (parse_.file.Find(name)) return Problem(Kind::SectionTwice, {}, name);
  NetworkSettings network;
  network.name = name;
  network.layout.headerLine = line_;
  // What comes before the first section belongs to the file: it stays at
  // its top whichever network goes.
  (parse_.file.networks.empty() ? parse_.file.leadingLines : network.layout.header.linesBefore) = kept_;
  network.layout.header.commentAfter = after;
  kept_.clear();
  // Must follow the choice of where kept_ goes, since that choice tests whether the list is still
  // empty.
  parse_.file.networks.push_back(std::move(network));
  return std::nullopt;
}

std::optional<NetworksProblem> Reader::Setting(const QString& line) {
  const qsizetype equals = line.indexOf(u'=');
  // The line is trimmed, so an "=" at 0 means there is no key, and one further on leaves a key
  // that is not empty.
  if (equals <= 0) return Problem(Kind::NotASetting);
  const QString key = line.left(equals).trimmed();
  if (parse_.file.networks.empty()) return Problem(Kind::SettingOutsideSection, key);
  // Points into the vector, so no network may be added while it is in use.
  NetworkSettings& network = parse_.file.networks.back();
  if (!IsKey(key)) return Problem(Kind::UnknownKey, key);
  if (network.layout.Find(key)) return Problem(Kind::KeyTwice, key);
  // Only the first "=" separates; a command may contain more of them.
  const auto [value, comment] = ValueAndComment(line.mid(equals + 1));
  if (auto problem = ApplySetting(network, key, value)) return problem;
  // Recorded only once the value was accepted. The entry is also what makes a second line with
  // this key a KeyTwice.
  network.layout.keys.push_back({key, {kept_, comment}, line_});
  kept_.clear();
  return std::nullopt;
}

void WriteKept(QString& text, const QStringList& lines) {
  for (const QString& line : lines) text += line + u'\n';
}

}  // namespace

QString ProbeText(const CheckPlan& probe) {
  QStringList words;
  for (const Check& check : probe) words << QString::fromStdString(CheckText(check));
  return words.join(u' ');
}

// Null when the section was read without the key. The pointer holds only until keys changes.
const NetworkLayout::Key* NetworkLayout::Find(const QString& key) const {
  const auto found = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.name == key; });
  return found == keys.end() ? nullptr : &*found;
}

const NetworkSettings* NetworksFile::NetworkFor(const IPv4Bytes& address) const {
  const NetworkSettings* best = nullptr;
  for (const auto& network : networks)
    if (network.network.Contains(address) && (!best || network.network.prefix > best->network.prefix))
      best = &network;
  return best;
}

const NetworkSettings* NetworksFile::Find(const QString& name) const {
  const auto found =
      std::find_if(networks.begin(), networks.end(), [&](const NetworkSettings& n) { return n.name == name; });
  return found == networks.end() ? nullptr : &*found;
}

bool NetworksFile::AnyRelay() const {
  return std::any_of(networks.begin(), networks.end(), [](const NetworkSettings& n) { return n.HasRelay(); });
}

NetworksParse ParseNetworks(const QByteArray& bytes) { return Reader().Read(bytes); }

// Each branch assigns only after its checks have passed, so a refused value leaves the network as
// it was.
std::optional<NetworksProblem> ApplySetting(NetworkSettings& network, const QString& key, const QString& value) {
  if (!IsKey(key)) return Problem(Kind::UnknownKey, key);
  // Every key may be left out, none may be empty: an empty value is more
  // likely a slip than a wish for the default.
  if (value.isEmpty()) return Problem(Kind::EmptyValue, key);
  // A tab is a blank like any other; the relay's own check refuses it.
  if (HasControlCharacter(value, true)) return Problem(Kind::ControlCharacter, key, value);
  if (key == QLatin1String(kKeyNetwork)) {
    const ParsedNetwork parsed = ParseIpv4Network(value.toStdString());
    if (parsed.fault == NetworkTextFault::HostBitsSet)
      return Problem(Kind::HostBitsSet, key, value, QString::fromStdString(parsed.holding->Text()));
    if (!parsed.network) return Problem(Kind::NotANetwork, key, value);
    network.network = *parsed.network;
  } else if (key == QLatin1String(kKeyRelay)) {
    if (const auto fault = CheckSshDestination(value.toStdString())) {
      NetworksProblem problem = Problem(Kind::BadRelay, key, value);
      problem.fault = fault;
      return problem;
    }
    network.relay = value;
  } else if (key == QLatin1String(kKeyStatus)) {
    if (value == QLatin1String("direct")) network.status = StatusWay::Direct;
    else if (value == QLatin1String("relay")) network.status = StatusWay::Relay;
    else return Problem(Kind::BadStatus, key, value);
  } else if (key == QLatin1String(kKeyProbe)) {
    // Collected apart from the network, so "icmp tcp:22 icmp" is refused at its third word without
    // touching the old plan.
    CheckPlan checks;
    for (const QString& word : value.split(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts)) {
      const auto check = ParseCheck(word.toStdString());
      if (!check) return Problem(Kind::BadProbe, key, word);
      if (std::find(checks.begin(), checks.end(), *check) != checks.end()) return Problem(Kind::ProbeTwice, key, word);
      checks.push_back(*check);
    }
    network.probe = std::move(checks);
  } else if (key == QLatin1String(kKeyShutdown)) {
    network.shutdown = value;
  } else {
    network.wakeCommand = value;
  }
  return std::nullopt;
}

// Section cuts the name at the first "]" and trims it, so the tests for "]" and outer blanks
// matter for names from elsewhere. Written out, such names would not read back the same.
std::optional<NetworksProblem> CheckNetworkName(const QString& name) {
  if (name.isEmpty() || name != name.trimmed() || HasControlCharacter(name, false) || name.contains(u'[') ||
      name.contains(u']'))
    return Problem(Kind::BadSectionName);
  return std::nullopt;
}

std::optional<NetworksProblem> CheckNetworks(const NetworksFile& file) {
  for (std::size_t i = 0; i < file.networks.size(); ++i) {
    const NetworkSettings& network = file.networks[i];
    // Gives the line of the key if the section has it, otherwise that of the header. The key "" is
    // never found and so selects the header; for a network that was not read from a file the line
    // stays 0.
    auto at = [&](NetworksProblem problem, const char* key) {
      const NetworkLayout::Key* written = network.layout.Find(QString::fromLatin1(key));
      problem.line = written ? written->line : network.layout.headerLine;
      return problem;
    };
    if (CheckNetworkName(network.name)) return at(Problem(Kind::BadSectionName), "");
    // Applies only to sections that were read: a headerLine of 0 means there is no layout in which
    // to look for the key.
    if (!network.layout.Find(QString::fromLatin1(kKeyNetwork)) && network.layout.headerLine > 0)
      return at(Problem(Kind::NetworkMissing, QString::fromLatin1(kKeyNetwork), network.name), kKeyNetwork);
    if (network.status == StatusWay::Relay && !network.HasRelay())
      return at(Problem(Kind::StatusRelayWithoutRelay, QString::fromLatin1(kKeyStatus)), kKeyStatus);
    // Comparing only with earlier sections puts the problem on the later of two equal ones.
    for (std::size_t k = 0; k < i; ++k) {
      if (file.networks[k].name == network.name)
        return at(Problem(Kind::SectionTwice, {}, network.name), "");
      if (file.networks[k].network == network.network)
        return at(Problem(Kind::SameNetworkTwice, QString::fromLatin1(kKeyNetwork),
                          QString::fromStdString(network.network.Text()), file.networks[k].name),
                  kKeyNetwork);
    }
  }
  return std::nullopt;
}

QByteArray NetworksText(const NetworksFile& file) {
  QString text;
  WriteKept(text, file.leadingLines);
  for (const NetworkSettings& network : file.networks) {
    const NetworkLayout& layout = network.layout;
    // A section of its own making is set apart from what comes before it.
    if (layout.headerLine == 0 && !text.isEmpty() && !text.endsWith(QLatin1String("\n\n"))) text += u'\n';
    WriteKept(text, layout.header.linesBefore);
    text += u'[' + network.name + u']' + layout.header.commentAfter + u'\n';
    // Keys the file had come first, in its order. A relay that was cleared is left out along with
    // its comments, because "relay =" would be refused as an empty value at the next read.
    QStringList keys;
    for (const auto& key : layout.keys)
      if (key.name != QLatin1String(kKeyRelay) || network.HasRelay()) keys << key.name;
    // Keys set since follow in the order of kKeys.
    for (const char* key : kKeys)
      if (!keys.contains(QLatin1String(key)) && Written(network, QString::fromLatin1(key))) keys << QString::fromLatin1(key);
    for (const QString& key : keys) {
      const NetworkLayout::Key* written = layout.Find(key);
      if (written) WriteKept(text, written->kept.linesBefore);
      text += key + QStringLiteral(" = ") + SettingText(network, key) + (written ? written->kept.commentAfter : QString()) +
              u'\n';
    }
  }
  WriteKept(text, file.trailingLines);
  return text.toUtf8();
}

QString NetworksProblemText(const NetworksProblem& problem, const QString& path, int language) {
  auto text = [language](int index) { return LanguageString(language, index); };
  QString detail;
  switch (problem.kind) {
    case Kind::CannotOpen: detail = text(kTextNetworksCannotRead).arg(problem.value); break;
    case Kind::NotRegularFile: detail = text(kTextNetworksNotRegularFile); break;
    case Kind::TooLarge: detail = text(kTextNetworksTooLarge).arg(kMaxNetworksFileBytes / 1024); break;
    case Kind::NotUtf8: detail = text(kTextNetworksNotUtf8); break;
    case Kind::NotASetting: detail = text(kTextNetworksNotASetting); break;
    case Kind::SettingOutsideSection: detail = text(kTextNetworksSettingOutsideSection); break;
    case Kind::BadSectionName: detail = text(kTextNetworksBadSectionName); break;
    case Kind::SectionTwice: detail = text(kTextNetworksSectionTwice).arg(problem.value); break;
    case Kind::UnknownKey: {
      QStringList known;
      for (const char* key : kKeys) known << QString::fromLatin1(key);
      detail = text(kTextNetworksUnknownKey).arg(known.join(QStringLiteral(", ")));
      break;
    }
    case Kind::KeyTwice: detail = text(kTextNetworksKeyTwice); break;
    case Kind::EmptyValue: detail = text(kTextNetworksEmptyValue); break;
    case Kind::NotANetwork: detail = text(kTextNetworksNotANetwork).arg(problem.value); break;
    case Kind::HostBitsSet: detail = text(kTextNetworksHostBitsSet).arg(problem.value, problem.other); break;
    case Kind::NetworkMissing: detail = text(kTextNetworksNetworkMissing).arg(problem.value); break;
    case Kind::SameNetworkTwice: detail = text(kTextNetworksSameNetworkTwice).arg(problem.value, problem.other); break;
    case Kind::BadRelay:
      // Needs fault to be set for BadRelay, as ApplySetting does.
      detail = text(kTextBadSshDestination).arg(problem.value, DestinationFaultText(*problem.fault, language));
      break;
    case Kind::BadStatus: detail = text(kTextNetworksBadStatus).arg(problem.value); break;
    case Kind::StatusRelayWithoutRelay: detail = text(kTextNetworksStatusRelayWithoutRelay); break;
    case Kind::BadProbe: detail = text(kTextNetworksBadProbe).arg(problem.value); break;
    case Kind::ProbeTwice: detail = text(kTextNetworksProbeTwice).arg(problem.value); break;
    case Kind::ControlCharacter: detail = DestinationFaultText(DestinationFault::ControlCharacter, language); break;
  }
  // Messages such as the one for KeyTwice take no key of their own; this prefix names it.
  if (!problem.key.isEmpty()) detail = problem.key + QStringLiteral(": ") + detail;
  // A problem of the file as a whole still names the path when one is given.
  if (problem.line == 0) return path.isEmpty() ? detail : path + QStringLiteral(": ") + detail;
  // One arg call with all three strings replaces them in a single pass, so a "%1" inside the path
  // or the detail is left alone.
  return text(kTextNetworksAtLine).arg(path, QString::number(problem.line), detail);
}
