#pragma once
// plugin:sql: the page's SQLite databases in the application's data folder.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "store/sqlite.hpp"

namespace zelmo::webview::plugins {

using DataFolderSource = std::function<std::expected<std::filesystem::path, std::string>()>;

// Databases are opened in the application's data folder.
void register_sql_plugin(commands::CommandTable& table);
// Databases are opened in the folder `data_folder` answers.
void register_sql_plugin(commands::CommandTable& table, DataFolderSource data_folder);

// Runs every statement of `query` with `values` bound and answers the rows
// they return, each an object whose keys follow the column order.
std::expected<nlohmann::ordered_json, std::string> select_rows(store::sqlite::Connection& db, std::string_view query,
                                                               const nlohmann::json& values);

}  // namespace zelmo::webview::plugins
