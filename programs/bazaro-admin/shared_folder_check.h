// The check of a shop folder shared by several web hosts on a GlusterFS
// volume: every client-side cache that lets one host answer from what it saw
// before another host changed a file must be off, or cart lines are lost
// without a trace (docs/deploy.md, "Several web hosts").
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_SHARED_FOLDER_CHECK_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_SHARED_FOLDER_CHECK_H_

#include <string>
#include <vector>

namespace bazaro::admin {

struct SharedFolderReport {
  std::string folder;                 // the shop folder, as the system names it
  std::string mount;                  // "server:/volume at /mount/point" when on GlusterFS, else empty
  std::vector<std::string> problems;  // each unsafe setting, by name, with the command that mends it
  std::vector<std::string> unknown;   // what could not be told, and why
};

// Looks at the working directory: the mount it lies on (/proc/self/mountinfo);
// on a GlusterFS mount, the client's options (the arguments of the
// glusterfs process serving the mount) and the volume's options (`gluster
// volume get VOL all` through this host's glusterd, else `gluster
// --remote-host=SERVER volume info VOL`, each with a time limit). Raises
// nothing: what it cannot find out lands in `unknown`.
SharedFolderReport CheckSharedFolder();

// The volume options that must be off on a volume several hosts share.
const std::vector<std::string>& CachesThatMustBeOff();

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_SHARED_FOLDER_CHECK_H_
