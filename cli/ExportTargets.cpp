#include "cli/ExportTargets.h"

#include "audio/StemsExport.h"
#include "audio/WavWriter.h"
#include "model/Messages.h"

#include <climits>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace morvane::cli {

namespace {

// The longest path the system takes, without its terminating zero.
constexpr size_t kLongestPath = PATH_MAX - 1;

// An existing folder this process may create files in, that takes `name`.
bool folderTakes(const std::string& folder, const std::string& name)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return false;
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return !name.empty() && name.size() <= static_cast<size_t>(limit > 0 ? limit : 255);
}

const char* mixProblem(const std::string& path)
{
    const TargetPlace place = placeOf(path);
    if (path.size() > kLongestPath || !folderTakes(place.folder, place.name))
        return msg::kExportCannotCreate;
    // A folder in the mix's place is never replaced.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return msg::kExportTargetIsFolder;
    return nullptr;
}

// Whether two targets are one place on disk: the same name in the same folder.
bool samePlace(const std::string& a, const std::string& b)
{
    const TargetPlace pa = placeOf(a), pb = placeOf(b);
    if (pa.name != pb.name)
        return false;
    struct stat sa {}, sb {};
    return ::stat(pa.folder.c_str(), &sa) == 0 && ::stat(pb.folder.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

} // namespace

const char* targetProblem(const std::vector<ExportStep>& steps, const std::string& input)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const ExportStep& step = steps[i];
        if (isSameFile(step.path, input))
            return msg::kDontOverwriteSource;
        const bool stems = std::strcmp(step.command, "stems") == 0;
        if (const char* problem = stems ? stemsFolderProblem(step.path) : mixProblem(step.path))
            return problem;
        // The mix written first would take the stems folder's name.
        for (size_t earlier = 0; stems && earlier < i; ++earlier)
            if (samePlace(steps[earlier].path, step.path))
                return msg::kStemsFolderExists;
    }
    return nullptr;
}

} // namespace morvane::cli
