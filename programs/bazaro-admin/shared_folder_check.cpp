/*
 * Works out whether the current working directory lies on a GlusterFS FUSE mount and, if it does,
 * which of the mount's and the volume's cache settings are not off. Run takes the folder from
 * getcwd and its mount from /proc/self/mountinfo. CheckClient then reads the three FUSE timeouts
 * from the arguments of the glusterfs client process. CheckVolume then asks the gluster command
 * for the volume's performance options. Every step appends to one report_, which Run moves out at
 * its end: a finding goes to problems, and a step that cannot tell goes to unknown.
 */
#include "programs/bazaro-admin/shared_folder_check.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "programs/bazaro-admin/child_process.h"

namespace bazaro::admin {

namespace {

// The gluster command may wait on a server that does not answer.
constexpr std::chrono::seconds kGlusterLimit{20};

// These files describe the running system, not the shop: they are read
// here directly, not through the shop's file layer.
std::optional<std::string> ReadSystemFile(const std::string& path) {
  // Binary mode keeps every byte, including the NUL separators of /proc/PID/cmdline; a file that
  // cannot be opened gives nullopt.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A mountinfo field with its octal escapes (\040 for a blank) undone.
std::string Unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // An escape needs a backslash and three more characters. "a\040b" becomes "a b"; a backslash
    // with fewer than three octal digits after it is copied as it stands.
    if (field[i] == '\\' && field.size() - i >= 4) {
      std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        out += static_cast<char>(std::stoi(std::string(digits), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Empty parts are kept: "a,,b" gives three parts, a trailing separator gives an empty last part,
// and "" gives one empty part.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    size_t end = text.find(separator, at);
    parts.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

struct Mount {
  std::string point;
  std::string type;
  std::string source;
};

// The mount the folder lies on: the longest mount point that holds it.
std::optional<Mount> MountOf(const std::string& folder, const std::string& mountinfo) {
  std::optional<Mount> best;
  for (const std::string& line : Split(mountinfo, '\n')) {
    std::vector<std::string> fields = Split(line, ' ');
    // The optional fields before "-" vary in number, so the separator is searched for; the type
    // and the source are the two fields after it, and the mount point is field 4.
    size_t dash = 0;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // Skips lines with too few fields or nothing after the "-", among them the empty part that
    // follows the final line end.
    if (fields.size() < 5 || dash + 2 >= fields.size()) continue;
    Mount mount{Unescaped(fields[4]), fields[dash + 1], Unescaped(fields[dash + 2])};
    // The prefix must end at a '/': mount /srv/sh does not hold folder /srv/shop, because
    // folder[7] is 'o'. "/" holds every folder.
    bool holds = mount.point == "/" || folder == mount.point ||
                 (folder.size() > mount.point.size() && folder.compare(0, mount.point.size(), mount.point) == 0 &&
                  folder[mount.point.size()] == '/');
    // A later line over the same point is the mount on top.
    if (holds && (!best || mount.point.size() >= best->point.size())) best = mount;
  }
  return best;
}

// The arguments of the glusterfs client process that serves the mount
// point; empty when none can be seen (another mount namespace, /proc
// mounted with hidepid).
std::optional<std::vector<std::string>> ClientArguments(const std::string& point) {
  // nullopt when /proc cannot be opened, and also when no process matches.
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::optional<std::vector<std::string>> found;
  while (dirent* entry = readdir(proc)) {
    std::string_view pid = entry->d_name;
    // Only entries whose names are all digits are processes.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) continue;
    std::optional<std::string> cmdline = ReadSystemFile("/proc/" + std::string(pid) + "/cmdline");
    if (!cmdline || cmdline->empty()) continue;
    // The arguments end in a NUL; dropping it keeps Split from adding an empty last argument.
    if (cmdline->back() == '\0') cmdline->pop_back();
    std::vector<std::string> args = Split(*cmdline, '\0');
    // The program's base name: with no '/', rfind gives npos, and npos + 1 wraps to 0, so the
    // whole argument is taken.
    std::string program = args[0].substr(args[0].rfind('/') + 1);
    if (program != "glusterfs") continue;
    bool serves = false;
    // An argument must equal the mount point exactly. The first process found that serves it is
    // the one used.
    for (size_t i = 1; i < args.size(); ++i) serves = serves || args[i] == point;
    if (serves) {
      found = std::move(args);
      break;
    }
  }
  closedir(proc);
  return found;
}

// Only the first word counts, so "off something" counts as off while "on" does not.
bool IsOff(std::string_view value) {
  std::string_view first = value.substr(0, value.find(' '));
  for (std::string_view off : {"off", "false", "no", "0", "disable", "disabled"}) {
    if (first == off) return true;
  }
  return false;
}

// The first of the fixed paths that is executable. An empty result makes CheckVolume report the
// options as unknown.
std::string GlusterCommand() {
  for (const char* path : {"/usr/sbin/gluster", "/usr/bin/gluster", "/sbin/gluster"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// "option value" lines of `gluster volume get VOL all`.
std::map<std::string, std::string> VolumeGetOptions(const std::string& output) {
  std::map<std::string, std::string> options;
  for (const std::string& line : Split(output, '\n')) {
    // Splits at the first blank and skips the blanks that follow. For example,
    // "performance.io-cache   off  \r" gives the key "performance.io-cache" and the value "off". A
    // line with no blank, or nothing after one, is skipped.
    size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    size_t value = line.find_first_not_of(' ', blank);
    if (value == std::string::npos) continue;
    std::string text = line.substr(value);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    options[line.substr(0, blank)] = text;
  }
  return options;
}

// The "Options Reconfigured:" of `gluster volume info VOL`: the options set
// on the volume; the others stand at the version's default.
std::optional<std::map<std::string, std::string>> VolumeInfoOptions(const std::string& output) {
  // Output without "Volume Name:" counts as no answer (nullopt). That differs from a volume with
  // no reconfigured options, which gives an empty map.
  if (output.find("Volume Name:") == std::string::npos) return std::nullopt;
  std::map<std::string, std::string> options;
  bool in_options = false;
  for (const std::string& line : Split(output, '\n')) {
    // A starts-with test. Only the lines after this heading are taken, each split at its first ":
    // ".
    if (line.rfind("Options Reconfigured:", 0) == 0) {
      in_options = true;
      continue;
    }
    size_t colon = line.find(": ");
    if (!in_options || colon == std::string::npos) continue;
    options[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return options;
}

// The server and volume names are passed to gluster as arguments; a leading '-' is refused so
// neither can be read as an option.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name[0] == '-') return false;
  for (char c : name) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
                 c == '.' || c == ':';
    if (!plain) return false;
  }
  return true;
}

class SharedFolderChecker {
 public:
  SharedFolderReport Run() {
    // A path longer than the buffer makes getcwd fail, and the report then only says the folder is
    // unknown.
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) {
      report_.unknown.push_back("cannot tell where the shop folder lies: getcwd failed");
      return std::move(report_);
    }
    report_.folder = here;
    std::optional<std::string> mountinfo = ReadSystemFile("/proc/self/mountinfo");
    if (!mountinfo) {
      report_.unknown.push_back("cannot tell the shop folder's mount: /proc/self/mountinfo cannot be read");
      return std::move(report_);
    }
    std::optional<Mount> mount = MountOf(report_.folder, *mountinfo);
    // A folder that is not on a fuse.glusterfs mount returns the report with only the folder set:
    // no problems and nothing unknown.
    if (!mount || mount->type != "fuse.glusterfs") return std::move(report_);
    report_.mount = mount->source + " at " + mount->point;
    CheckClient(*mount);
    // A source "gs1:/shop/data" gives the server "gs1" and the volume "shop", cut at the next '/'.
    // Without ":/", both are empty, and IsPlainName refuses them.
    size_t colon = mount->source.find(":/");
    std::string server = colon == std::string::npos ? "" : mount->source.substr(0, colon);
    std::string volume = colon == std::string::npos ? "" : mount->source.substr(colon + 2);
    volume = volume.substr(0, volume.find('/'));
    if (!IsPlainName(server) || !IsPlainName(volume)) {
      report_.unknown.push_back("cannot tell the volume's options: no server and volume in \"" + mount->source + "\"");
    } else {
      CheckVolume(server, volume);
    }
    return std::move(report_);
  }

 private:
  // The kernel's caches of names and attributes: glusterfs passes the mount
  // options attribute-timeout, entry-timeout and negative-timeout to FUSE
  // as arguments of its client process (they show in no mount table).
  void CheckClient(const Mount& mount) {
    std::optional<std::vector<std::string>> args = ClientArguments(mount.point);
    if (!args) {
      report_.unknown.push_back("cannot tell the mount options: no glusterfs process serving " + mount.point +
                                " can be seen here");
      return;
    }
    // GlusterFS's defaults: 1 s for attributes and names, 0 for missing names.
    const std::pair<const char*, const char*> timeouts[] = {
        {"attribute-timeout", "1"}, {"entry-timeout", "1"}, {"negative-timeout", "0"}};
    // For each timeout, the last matching argument wins. If none is given, GlusterFS's default
    // stands and counts as not given.
    for (const auto& [option, fallback] : timeouts) {
      std::string prefix = std::string("--") + option + "=";
      std::string value = fallback;
      bool given = false;
      for (const std::string& arg : *args) {
        if (arg.rfind(prefix, 0) == 0) {
          value = arg.substr(prefix.size());
          given = true;
        }
      }
      // A value made only of '0' and '.' counts as zero: "0" and "0.0" count, while "0.5" does
      // not. The non-empty test keeps a bare "--entry-timeout=" from counting as zero.
      bool zero = value.find_first_not_of("0.") == std::string::npos && !value.empty();
      if (zero) continue;
      std::string how = given ? "mounted with " + std::string(option) + "=" + value
                              : "mounted without " + std::string(option) + "=0 (GlusterFS's default is " + value + " s)";
      report_.problems.push_back(how + ": a host uses names and lengths up to that old and loses cart lines; "
                                 "mount with -o attribute-timeout=0,entry-timeout=0,negative-timeout=0");
    }
  }

  void CheckVolume(const std::string& server, const std::string& volume) {
    std::string gluster = GlusterCommand();
    if (gluster.empty()) {
      report_.unknown.push_back("cannot tell the options of the volume " + volume +
                                ": no gluster command on this host (Debian: glusterfs-cli or glusterfs-server); "
                                "run bazaro-admin check where it is");
      return;
    }
    // Through this host's glusterd, when it is one of the volume's servers.
    ChildResult get = RunChild({gluster, "--mode=script", "--log-file=/dev/null", "volume", "get", volume, "all"}, "",
                               true, kGlusterLimit, true);
    std::map<std::string, std::string> options;
    bool known = false;
    std::string source;
    if (get.started && !get.timed_out && get.exit_code == 0) {
      options = VolumeGetOptions(get.out);
      // The answer is taken only when it lists performance.quick-read; otherwise the server's
      // "volume info" is asked instead.
      known = options.count("performance.quick-read") > 0;
      // The values come from the listing itself, so a problem carries no note about defaults.
      source = "";
    }
    if (!known) {
      // Else the volume's server itself, which answers "volume info" to
      // any host: the options set on the volume, the rest at the defaults.
      ChildResult info = RunChild({gluster, "--mode=script", "--log-file=/dev/null", "--remote-host=" + server,
                                   "volume", "info", volume},
                                  "", true, kGlusterLimit, true);
      std::optional<std::map<std::string, std::string>> set;
      if (info.started && !info.timed_out && info.exit_code == 0) set = VolumeInfoOptions(info.out);
      if (!set) {
        report_.unknown.push_back("cannot tell the options of the volume " + volume + ": neither this host's " +
                                  "glusterd nor the server " + server + " answered gluster in " +
                                  std::to_string(kGlusterLimit.count()) + " s");
        return;
      }
      options = std::move(*set);
      // An option that "volume info" leaves out is judged by the default below, and its problem
      // says so.
      source = " (GlusterFS's default)";
      known = true;
    }
    // Each cache that is not off adds its own problem, so one volume can add up to nine.
    for (const std::string& cache : CachesThatMustBeOff()) {
      std::string name = "performance." + cache;
      auto it = options.find(name);
      // Left at the default: on for these in GlusterFS 10, off for the others.
      bool default_on = cache == "write-behind" || cache == "flush-behind" || cache == "open-behind" ||
                        cache == "quick-read" || cache == "stat-prefetch";
      // A missing option takes the default: io-cache gives "off" and is skipped, while quick-read
      // gives "on" and is reported with " (GlusterFS's default)".
      std::string value = it != options.end() ? it->second : (default_on ? "on" : "off");
      if (IsOff(value)) continue;
      std::string note = it == options.end() ? source : "";
      report_.problems.push_back("the volume " + volume + " has " + name + " " + value.substr(0, value.find(' ')) +
                                 note + ": a host answers from its own cache what another host changed and loses "
                                 "cart lines; gluster volume set " + volume + " " + name + " off");
    }
  }

  SharedFolderReport report_;
};

}  // namespace

// Built once, on the first call, and shared by every caller. It holds nine cache names, to which
// CheckVolume adds the "performance." prefix.
const std::vector<std::string>& CachesThatMustBeOff() {
  static const std::vector<std::string> caches = {"write-behind", "flush-behind", "open-behind",
                                                  "quick-read",   "io-cache",     "read-ahead",
                                                  "readdir-ahead", "stat-prefetch", "nl-cache"};
  return caches;
}

// Each call uses a fresh checker and reads the working directory at the time of the call.
SharedFolderReport CheckSharedFolder() { return SharedFolderChecker().Run(); }

}  // namespace bazaro::admin
