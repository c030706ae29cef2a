#pragma once
// TPageInfo: what one node of the contents tree knows about its page. The viewer loads the page
// from FileName and finds the node of a followed link by it; description and keywords travel
// with the node.

#include <string>

namespace manualviewer {

struct TPageInfo {
    std::string Description;  // the page's META description, as it stands in the file
    std::string FileName;     // the page's path with its on-disk spelling where the file exists
    std::string Keywords;     // the page's META keywords
};

}  // namespace manualviewer
