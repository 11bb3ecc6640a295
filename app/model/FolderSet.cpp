#include "app/model/FolderSet.h"

#include "core/base/PathUtil.h"

namespace quarnel
{

namespace
{

// Calls `visit` with every folder that `path` lies strictly inside, by whole components: for each "/" with something
// after it, the prefix before it and the prefix ending with it. A folder without a trailing "/" does not hold the same
// path with one.
template <typename Visit>
bool anyFolderAbove(std::string_view path, Visit visit)
{
    for (std::size_t i = path.find('/'); i != std::string_view::npos && i + 1 < path.size();
         i = path.find('/', i + 1)) {
        if (i > 0 && visit(path.substr(0, i)))
            return true;
        if (visit(path.substr(0, i + 1)))
            return true;
    }
    return false;
}

} // namespace

bool isStrictlyInsideFolder(std::string_view path, std::string_view folder)
{
    return PathUtil::isStrictlyInside(path, folder);
}

FolderSet::FolderSet(const std::vector<std::string> &folders)
{
    for (const std::string &folder : folders)
        add(folder);
}

void FolderSet::add(const std::string &folder)
{
    if (!m_folders.insert(folder).second)
        return;
    anyFolderAbove(folder, [&](std::string_view ancestor) {
        m_ancestors.emplace(ancestor);
        return false;
    });
    if (!folder.empty() && folder.back() == '/')
        m_ancestors.emplace(std::string_view(folder).substr(0, folder.size() - 1));
}

bool FolderSet::covers(std::string_view path) const
{
    if (m_folders.empty())
        return false;
    if (m_folders.contains(path))
        return true;
    return anyFolderAbove(path, [&](std::string_view folder) {
        return m_folders.contains(folder);
    });
}

} // namespace quarnel
