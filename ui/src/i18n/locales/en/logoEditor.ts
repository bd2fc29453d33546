export const logoEditor = {};
