// The one matching rule of the channel lists' filters: every term of the query,
// ignoring case and accents.
export function normalizeForSearch(text: string): string {
  return text.toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '').replaceAll('ё', 'е').trim();
}

/** Every term of the query occurs in the text, ignoring case and accents; an empty query keeps everything. */
export function textMatches(text: string, query: string): boolean {
  const terms = normalizeForSearch(query).split(/\s+/).filter((t) => t !== '');
  if (terms.length === 0) return true;
  const haystack = normalizeForSearch(text);
  return haystack !== '' && terms.every((term) => haystack.includes(term));
}
