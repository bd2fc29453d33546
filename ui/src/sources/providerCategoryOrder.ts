// The provider's current order of a source's live categories, asked afresh,
// for the category manager's "Server Order".
import { resolveSourceUserAgent, type Source } from '../common/settings/source';
import { fetchM3uCategories } from './m3uPlaylist';
import { desktopFetch, type ProviderFetch } from './providerHttp';
import { StalkerClient } from './stalkerClient';
import { XtreamClient } from './xtreamClient';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The stored category ids (source id, "_", provider id) in the order the provider sends them now. */
export async function fetchProviderCategoryOrder(source: Source, fetch: ProviderFetch = desktopFetch): Promise<string[]> {
  const resolved = resolveSourceUserAgent(source);
  const agent = text(resolved.user_agent) || undefined;
  let categories: { category_id: string }[];
  if (resolved.type === 'xtream') {
    categories = await new XtreamClient(text(resolved.url), text(resolved.username), text(resolved.password), agent, resolved.id, { fetch }).getLiveCategories();
  } else if (resolved.type === 'stalker') {
    categories = await new StalkerClient({ baseUrl: text(resolved.url), mac: text(resolved.mac), userAgent: agent }, resolved.id, { fetch }).getLiveCategories();
  } else if (resolved.type === 'm3u') {
    categories = (await fetchM3uCategories(resolved, fetch)).categories;
  } else {
    throw new Error(`Unsupported source type: ${String(resolved.type)}`);
  }
  return categories.map((category) => String(category.category_id));
}
