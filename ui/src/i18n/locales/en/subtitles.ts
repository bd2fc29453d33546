export const subtitles = {};
