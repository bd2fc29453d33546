#include "remote/remote_page.hpp"

namespace zelmo::remote {

namespace {

constexpr std::string_view kPlaceholderPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vantrel Remote</title>
<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;
background:#0f1115;color:#e6e8ee;font-family:system-ui,sans-serif;text-align:center}
main{padding:24px;max-width:28em}h1{font-size:1.4em;margin:0 0 .5em}p{color:#9aa3b2;line-height:1.5}
</style>
</head>
<body>
<main>
<h1>Vantrel Remote</h1>
<p>The phone remote is not available in this version yet.</p>
</main>
</body>
</html>
)";

}  // namespace

std::string_view remote_page() { return kPlaceholderPage; }

}  // namespace zelmo::remote
