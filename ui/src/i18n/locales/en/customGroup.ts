export const customGroup = {};
