export const vod = {};
