// Builds the phone's companion page into dist/remote/index.html: one document
// with its script and stylesheet inline, since the phone reaches nothing but
// the desktop's remote server and the page must stand on its own.
import { build } from 'esbuild';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');
const source = join(ui, 'src', 'remote', 'phone');
const bundle = await build({
  entryPoints: [join(source, 'main.ts')], bundle: true, write: false, format: 'iife', minify: true, target: 'es2020', legalComments: 'none',
});
const script = bundle.outputFiles[0].text.replaceAll('</script', '<\\/script');
const style = await readFile(join(source, 'page.css'), 'utf8');
const template = await readFile(join(source, 'page.html'), 'utf8');
const page = template.replace('/*PAGE_STYLE*/', () => style.trim()).replace('/*PAGE_SCRIPT*/', () => script.trim());
await mkdir(join(ui, 'dist', 'remote'), { recursive: true });
await writeFile(join(ui, 'dist', 'remote', 'index.html'), page);
