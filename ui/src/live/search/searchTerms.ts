// The search words of the Live TV searches; the helpers themselves sit with
// the data floor, so the guide data's channel search can use them as well.
export * from '../../data/searchTerms';
