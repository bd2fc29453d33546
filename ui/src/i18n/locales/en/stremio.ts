export const stremio = {};
