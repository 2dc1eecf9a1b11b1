// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and other networks (networks.ini): waking the selected
// computers through their networks' relays, shutting them down through
// ssh, and the networks dialog. Every step that waits (looking the hosts up,
// the ssh runs) runs on remote_'s workers; the window only starts them and
// shows what they found.
#include "window/Unit1.h"

#include "list/model/computer_entry.h"
#include "list/model/computer_list.h"
#include "list/networks/network_routes.h"
#include "list/networks/networks_store.h"
#include "list/texts/language_table.h"
#include "list/texts/remote_texts.h"
#include "list/texts/text_codec.h"
#include "list/wake/wake_action.h"
#include "net/base/errors.h"
#include "net/wake/wake_payload.h"
#include "window/ErrorGuard.h"
#include "window/MessageBoxes.h"
#include "window/NetworksDialog.h"

#include <exception>

namespace {

// networks.ini as the window reads it at each use; a damaged file is an
// error (in the language at `language`), and nothing is done.
NetworksFile ReadNetworksOrThrow(int language) {
  const QString path = NetworksFilePath();
  NetworksRead read = ReadNetworksFile(path);
  if (read.problem)
    throw KelvanoError(LanguageString(language, kTextMsgNetworksProblem)
                           .arg(NetworksProblemText(*read.problem, path, language))
                           .toStdString());
  return std::move(read.file);
}

}  // namespace

bool TForm1::WakeThroughRelays() {
  const int language = LanguagePosition(currentLanguage_);
  NetworksFile networks = ReadNetworksOrThrow(language);
  if (!networks.AnyRelay()) return false;

  // The packets first, in list order, as the wake always builds them: a MAC
  // text that gives none stops there with its error, after the computers
  // before it are on their way.
  std::vector<WakeTarget> targets;
  std::vector<std::string> hosts;
  std::vector<std::optional<MacBytes>> macs;
  std::exception_ptr failure;
  for (int position = 0; position < list_->Count(); ++position) {
    if (!list_->IsSelected(position)) continue;
    try {
      const ComputerEntry& entry = list_->Entry(position);
      std::string packet = MagicPacketFor(entry);
      const QByteArray host = entry.Caption().toByteArray();
      hosts.push_back(host.toStdString());
      macs.push_back(RecognizeWakePayload(packet)->target);
      targets.push_back({QPersistentModelIndex(list_->index(position, 0)), std::move(packet),
                         TextCodec::System().Decode(host)});
    } catch (...) {
      failure = std::current_exception();
      break;
    }
  }
  if (!targets.empty()) {
    // The targets stay on this thread (a persistent index belongs to the
    // list's thread); the worker knows them by position.
    QStringList labels;
    for (const WakeTarget& target : targets) labels << target.label;
    const std::uint64_t run = ++remoteRuns_;
    relayWakes_[run] = std::move(targets);
    remote_.Run([this, networks = std::move(networks), run, labels, hosts, macs, language](
                    std::stop_token stop, const RemoteWork::Post& post) {
      const WakePlan plan = PlanWake(macs, NetworksOfHosts(networks, hosts, stop));
      const bool relays = !plan.relays.empty();
      post([this, run, local = plan.local, relays] {
        const auto found = relayWakes_.find(run);
        if (found == relayWakes_.end()) return;
        std::vector<WakeTarget> here;
        for (std::size_t position : local) here.push_back(found->second[position]);
        if (!relays) relayWakes_.erase(found);
        RunGuarded(this, [this, &here] { WakeHere(here); });
      });
      if (!relays) return;

      std::vector<SshCommand> commands;
      for (const RelayWakeGroup& group : plan.relays) commands.push_back(group.Command());
      SshRunOptions options;
      options.stop = stop;
      const std::vector<SshOutcome> outcomes = RunSshCommands(commands, options);
      QStringList failed;
      std::vector<std::size_t> woken;
      for (std::size_t g = 0; g < plan.relays.size(); ++g) {
        QStringList names;
        for (std::size_t member : plan.relays[g].members) {
          names << labels[static_cast<qsizetype>(member)];
          if (outcomes[g].Succeeded()) woken.push_back(member);
        }
        if (!outcomes[g].Succeeded())
          failed << QString::fromStdString(plan.relays[g].relay) + QStringLiteral(" (") +
                        names.join(QStringLiteral(", ")) + QStringLiteral("): ") +
                        SshFailureText(outcomes[g], commands[g], language);
      }
      post([this, run, woken, failed, language] {
        const auto found = relayWakes_.extract(run);
        // The computers a relay has woken are watched as those woken from
        // here; the relays that failed are named in one box.
        QList<QPersistentModelIndex> entries;
        for (std::size_t position : woken)
          if (!found.empty()) entries << found.mapped()[position].entry;
        IdIcmpClient->Watch(entries);
        if (!failed.isEmpty())
          ShowErrorMessage(this, LanguageString(language, kTextMsgRelayWakeFailed).arg(failed.join(u'\n')));
      });
    });
  }
  if (failure) std::rethrow_exception(failure);
  return true;
}

void TForm1::WakeHere(const std::vector<WakeTarget>& targets) {
  QList<QPersistentModelIndex> woken;
  try {
    for (const WakeTarget& target : targets) {
      UDP.SendDatagram(target.packet);
      woken << target.entry;
    }
  } catch (...) {
    // The entries woken before the error are watched all the same.
    IdIcmpClient->Watch(woken);
    throw;
  }
  IdIcmpClient->Watch(woken);
}

void TForm1::Ausschalten1Click() {
  if (list_->SelectedCount() == 0) {
    ShowPlainMessage(this, MsgNoSelection);
    return;
  }
  const int language = LanguagePosition(currentLanguage_);
  const QByteArray on = TextCodec::System().Encode(StatusOnSuffix);
  QStringList names;
  QList<QPersistentModelIndex> entries;
  std::vector<std::string> hosts, destinations;
  for (int position = 0; position < list_->Count(); ++position) {
    if (!list_->IsSelected(position)) continue;
    const ComputerEntry& entry = list_->Entry(position);
    // Only a computer that answered is shut down: one that is off, or whose
    // state is not known, is left alone.
    if (entry.SubItemCount() <= kSubItemStatus || !list_->SubItem(position, kSubItemStatus).endsWith(on)) continue;
    const QByteArray host = entry.Caption().toByteArray();
    const QString name = TextCodec::System().Decode(host);
    names << name;
    entries << QPersistentModelIndex(list_->index(position, 0));
    hosts.push_back(host.toStdString());
    destinations.push_back(name.toStdString());
  }
  if (names.isEmpty()) {
    ShowPlainMessage(this, LanguageString(language, kTextMsgShutdownNoneOn));
    return;
  }
  // A damaged networks.ini is said before anything is asked.
  NetworksFile networks = ReadNetworksOrThrow(language);
  if (!AskOkCancel(this, LanguageString(language, kTextMsgShutdownConfirm).arg(names.join(u'\n')),
                   LanguageString(language, kTextShutDown)))
    return;
  // The entries stay on this thread (a persistent index belongs to the
  // list's thread); the worker knows them by number.
  const std::uint64_t run = ++remoteRuns_;
  shutdownEntries_[run] = entries;
  remote_.Run([this, networks = std::move(networks), run, hosts, destinations, names, language](
                  std::stop_token stop, const RemoteWork::Post& post) {
    const std::vector<HostNetwork> ways = NetworksOfHosts(networks, hosts, stop);
    std::vector<SshCommand> commands;
    for (std::size_t i = 0; i < destinations.size(); ++i) commands.push_back(ShutdownCommand(destinations[i], ways[i]));
    SshRunOptions options;
    options.stop = stop;
    const std::vector<SshOutcome> outcomes = RunSshCommands(commands, options);
    QStringList failed;
    std::vector<bool> succeeded(outcomes.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      succeeded[i] = outcomes[i].Succeeded();
      if (!succeeded[i]) failed << names[i] + QStringLiteral(": ") + SshFailureText(outcomes[i], commands[i], language);
    }
    post([this, run, succeeded, failed, language] {
      const auto entries = shutdownEntries_.extract(run);
      // Each computer that took the command is watched until it stops
      // answering (its status then turns off without F5), as long as a
      // woken one is watched until it answers.
      QList<QPersistentModelIndex> shutDown;
      for (std::size_t i = 0; !entries.empty() && i < succeeded.size(); ++i)
        if (succeeded[i]) shutDown << entries.mapped()[static_cast<qsizetype>(i)];
      TakeNetworkChecks();
      IdIcmpClient->Watch(shutDown, WatchTarget::Down);
      if (!failed.isEmpty())
        ShowErrorMessage(this, LanguageString(language, kTextMsgShutdownFailed).arg(failed.join(u'\n')));
    });
  });
}

void TForm1::Netzwerke1Click() {
  if (!networksDialog_) networksDialog_ = new TFormNetzwerke([this] { return currentLanguage_; }, this);
  // A damaged file is named, and the dialog does not open on half of it.
  networksDialog_->ReadNetworks();
  networksDialog_->exec();
}
