#pragma once
// The app scheme's side of the page channels: a pull request
// (zelmo://localhost/__channel/<id>/next) is kept open and finished later,
// on the main thread, with the next message as application/octet-stream
// (200), with nothing (204: ask again) or as gone (410: stop asking).

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "commands/page_channels.hpp"

namespace zelmo::webview {

void serve_channel_pull(WebKitURISchemeRequest* request, const std::string& id,
                        const std::shared_ptr<commands::PageChannels>& channels);

}  // namespace zelmo::webview
