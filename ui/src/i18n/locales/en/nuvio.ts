export const nuvio = {};
