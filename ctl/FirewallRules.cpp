// SPDX-License-Identifier: MIT
#include "ctl/FirewallRules.h"

#include <cctype>
#include <sstream>
#include <string_view>
#include <vector>

namespace ctl {
namespace {

// Decides from a dump of the firewall's rules whether replies to a search, UDP from source port
// 23, get in. The two parsers turn nft's and iptables' output into InputChains whose rules use the
// same few words, and Judge reads each chain in order until a rule accepts or drops the replies,
// then falls back on the chain's policy. The rules are matched as text, so the words the iptables
// parser writes must stay those that AcceptsReplies and DropsAll look for. An empty family marks a
// chain from iptables and selects the form of the proposed fix.
struct InputChain {
  std::string name;                // "inet filter input"
  std::string family, table, chain;
  bool dropsByDefault = false;
  std::vector<std::string> rules;  // in order, in nft words
};

// Finds the text anywhere, not only as a whole word: "port" also matches "sport" and "dport",
// which AcceptsReplies relies on.
bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Whether the rule names source port 23 itself: "sport 2345" names another port.
bool NamesSourcePort23(const std::string& rule) {
  constexpr std::string_view PHRASE = "sport 23";
  for (std::size_t at = rule.find(PHRASE); at != std::string::npos; at = rule.find(PHRASE, at + 1)) {
    const std::size_t after = at + PHRASE.size();
    // In "sport 230" a digit follows, so the search goes on; in "sport 23 accept" a space does,
    // and the rule counts. The cast is needed because isdigit is undefined for negative char
    // values.
    if (after == rule.size() || !std::isdigit(static_cast<unsigned char>(rule[after]))) return true;
  }
  return false;
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A rule that accepts a search reply: it accepts, and nothing in it limits
// it to established traffic, another protocol, loopback or a port other than
// the devices' 23.
bool AcceptsReplies(const std::string& rule) {
  if (!Has(rule, "accept") || Has(rule, "drop") || Has(rule, "reject")) return false;
  // A reply to a broadcast belongs to no known connection, so "ct state established,related
  // accept" does not let it in, while a list with "new" does.
  if (Has(rule, "ct state") && !Has(rule, "new")) return false;
  if (Has(rule, "tcp") || Has(rule, "icmp") || Has(rule, "sctp")) return false;
  // nft prints the interface name in quotes; JudgeIptablesSave writes it without.
  if (Has(rule, "iif \"lo\"") || Has(rule, "iifname \"lo\"") || Has(rule, "iif lo") || Has(rule, "iifname lo")) {
    return false;
  }
  if (Has(rule, "port") && !NamesSourcePort23(rule)) return false;
  return true;
}

// A rule that drops or rejects everything that reaches it.
bool DropsAll(const std::string& rule) {
  // "drop" and "counter drop" qualify. In "tcp dport 80 drop" the first word already ends the
  // test, as the rule does not meet every packet.
  std::istringstream words(rule);
  std::string word;
  bool drops = false;
  while (words >> word) {
    if (word == "drop" || word == "reject") {
      drops = true;
    } else if (word != "counter") {
      return false;
    }
  }
  return drops;
}

std::string Joined(const std::vector<std::string>& items, const char* between) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += between;
    text += item;
  }
  return text;
}

// The rule, in nft's words or iptables', that admits what a search needs.
std::string NftRule(const InputChain& chain, const SearchReplies& replies) {
  std::string rule = "nft insert rule " + chain.family + " " + chain.table + " " + chain.chain;
  if (replies.sources.size() == 1) rule += " ip saddr " + replies.sources[0];
  if (replies.sources.size() > 1) rule += " ip saddr { " + Joined(replies.sources, ", ") + " }";
  rule += " udp sport 23";
  if (replies.firstPort != 0) rule += " udp dport " + std::to_string(replies.firstPort);
  // Appended piece by piece: GCC 12 at -O3 takes `"-" + std::to_string(...)`
  // (an insert at the front of a temporary) for an overlapping copy.
  if (replies.lastPort > replies.firstPort) rule.append("-").append(std::to_string(replies.lastPort));
  return rule + " accept";
}

std::string IptablesRule(const InputChain& chain, const SearchReplies& replies) {
  // -I inserts at the head as well; iptables takes several sources split by commas and writes a
  // port range with a colon.
  std::string rule = "iptables -I " + chain.chain;
  if (!replies.sources.empty()) rule += " -s " + Joined(replies.sources, ",");
  rule += " -p udp --sport 23";
  if (replies.firstPort != 0) rule += " --dport " + std::to_string(replies.firstPort);
  if (replies.lastPort > replies.firstPort) rule.append(":").append(std::to_string(replies.lastPort));
  return rule + " -j ACCEPT";
}

FirewallVerdict Judge(const std::vector<InputChain>& chains, const SearchReplies& replies) {
  bool unsure = false;
  // Each input chain must let the replies through: an accept ends only its own chain, and a later
  // chain can still drop them.
  for (const InputChain& chain : chains) {
    bool accepted = false, dropped = chain.dropsByDefault && chain.rules.empty();
    for (const std::string& rule : chain.rules) {
      if (AcceptsReplies(rule)) {
        accepted = true;
        break;
      }
      // The chain jumped to might accept the replies, and its rules are not followed. A jump after
      // the deciding rule is not reached and does not count.
      if (Has(rule, "jump") || Has(rule, "goto")) unsure = true;
      const bool dropsReplies = (Has(rule, "drop") || Has(rule, "reject")) && Has(rule, "udp") && NamesSourcePort23(rule);
      if (DropsAll(rule) || dropsReplies) {
        dropped = true;
        break;
      }
    }
    // No rule decided, so the policy does. With "policy drop" and only "tcp dport 22 accept", the
    // replies are dropped here.
    if (!accepted && chain.dropsByDefault) dropped = true;
    if (accepted || !dropped) continue;
    // No fix is offered, since the replies may already be let in elsewhere.
    if (unsure) return {FirewallVerdict::Kind::Unsure, chain.name, ""};
    return {FirewallVerdict::Kind::RepliesDropped, chain.name,
            chain.family.empty() ? IptablesRule(chain, replies) : NftRule(chain, replies)};
  }
  return {};
}

}  // namespace

FirewallVerdict JudgeNftRuleset(const std::string& ruleset, const SearchReplies& replies) {
  std::vector<InputChain> chains;
  std::istringstream lines(ruleset);
  std::string family, table;
  InputChain current;
  bool inChain = false;
  for (std::string raw; std::getline(lines, raw);) {
    const std::string line = Trim(raw);
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "table") {
      words >> family >> table;
    } else if (first == "chain" && !inChain) {
      // Starts afresh, so that no rule, name or policy of the chain before is carried over.
      current = InputChain{};
      words >> current.chain;
      current.family = family;
      current.table = table;
      inChain = true;
    } else if (inChain && line == "}") {
      inChain = false;
      chains.push_back(current);
    } else if (inChain && first == "type") {
      // Only a base chain hooked to input sees the replies; other chains stay unnamed and are dropped below.
      if (Has(line, "hook input")) current.name = family + " " + table + " " + current.chain;
      // nft prints the policy on the same line as the type and the hook.
      current.dropsByDefault = Has(line, "policy drop");
    } else if (inChain && !line.empty()) {
      current.rules.push_back(line);
    }
  }
  // Chains without the input hook go, so a drop in a forward or output chain is not held against
  // the replies.
  std::erase_if(chains, [](const InputChain& chain) { return chain.name.empty(); });
  return Judge(chains, replies);
}

FirewallVerdict JudgeIptablesSave(const std::string& rules, const SearchReplies& replies) {
  // The empty family makes Judge propose an iptables command.
  InputChain input{"iptables filter INPUT", "", "filter", "INPUT", false, {}};
  std::istringstream lines(rules);
  std::string table;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("*")) table = line.substr(1);
    // Other tables, such as mangle, can have an INPUT chain too; only that of filter is judged.
    if (table != "filter") continue;
    if (line.starts_with(":INPUT ")) input.dropsByDefault = Has(line, " DROP");
    if (!line.starts_with("-A INPUT ")) continue;
    // The same words as nft's, so one judgement serves both.
    std::string rule;
    std::istringstream words(line.substr(9));
    // Keeps only the words the judgement needs: "-p udp --sport 23 -j ACCEPT" becomes "udp sport
    // 23 accept", and "-j REJECT --reject-with icmp-port-unreachable" becomes plain "drop", which
    // DropsAll recognises. A target other than ACCEPT, DROP or REJECT becomes "jump" and can make
    // the verdict unsure.
    for (std::string word, previous; words >> word; previous = word) {
      if (word == "ACCEPT") rule += " accept";
      else if (word == "DROP" || word == "REJECT") rule += " drop";
      else if (word == "--ctstate" || word == "--state") rule += " ct state";
      else if (word.find("NEW") != std::string::npos) rule += " new";
      else if (previous == "-p") rule += " " + word;
      else if (previous == "-i" && word == "lo") rule += " iif lo";
      else if (word == "--sport") rule += " sport";
      else if (word == "--dport" || word == "--dports" || word == "--sports") rule += " port";
      else if (previous == "--sport") rule += " " + word;
      else if (word == "-j" && !rule.empty()) continue;
      else if (word == "-g" || (previous == "-j" && word != "ACCEPT" && word != "DROP" && word != "REJECT")) rule += " jump";
    }
    if (Has(rule, " sport") && !NamesSourcePort23(rule)) rule += " port";
    input.rules.push_back(Trim(rule));
  }
  return Judge({input}, replies);
}

}  // namespace ctl
