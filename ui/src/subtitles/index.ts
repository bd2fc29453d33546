// Subtitles from the outside services: the SubSource and OpenSubtitles
// clients, subtitle archives, text decoding, language maps, and the file the
// player loads a chosen subtitle from.
export {
  MISSING_CONSUMER_KEY,
  OPENSUBTITLES_SIGN_UP_PAGE,
  SUBSOURCE_PROFILE_PAGE,
  openSubtitlesConfigured,
} from './config';
export { decodeSubtitleBytes } from './decode';
export {
  SUBSOURCE_LANGUAGE_NAMES,
  SUBTITLE_LANGUAGES,
  extractImdbId,
  subsourceLanguageCode,
  subsourceLanguageName,
} from './languages';
export {
  downloadOpenSubtitle,
  ensureOpenSubtitlesToken,
  openSubtitlesLogin,
  openSubtitlesLogout,
  searchOpenSubtitles,
  withOpenSubtitlesSession,
  type OpenSubtitle,
  type OpenSubtitlesSearch,
  type OpenSubtitlesUser,
} from './opensubtitles';
export {
  NO_API_KEY,
  downloadSubsourceZip,
  searchSubsourceMovies,
  searchSubsourceSubtitles,
  validateSubsourceKey,
  type Result,
  type SubsourceMovieSearch,
} from './subsource';
export { SUBTITLES_FOLDER, saveNamedSubtitle, saveSubtitleText, subtitleFileName, type SavedSubtitle } from './subtitleFile';
export {
  ARCHIVE_TOO_LARGE,
  ZIP_ENTRY_CAP,
  ZIP_TOTAL_CAP,
  extractZipSubtitle,
  listZipSubtitleEntries,
  openSubtitleArchive,
  type ZipExtractResult,
  type ZipSubtitleEntry,
} from './zip';
