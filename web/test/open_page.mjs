// Opens copies of cutter.html as a user would open an installed one: from
// file:// in headless Chromium, with every network request failed. Each
// must load with no console error or uncaught exception and cut the given
// image into the files it names.
//
//   node web/test/open_page.mjs IMAGE COUNT PAGE...
//
// CI runs it on the page unpacked from each package, with the demo image
// and its 14 files.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, openPage } from './browser.mjs';

const [image, count, ...pages] = process.argv.slice(2);
if (!image || !(Number(count) > 0) || pages.length === 0) {
  console.error('usage: node web/test/open_page.mjs IMAGE COUNT PAGE...');
  process.exit(2);
}

// The result of the image once it is in: its state, the files offered, and
// the start of what it says, to show when it is not what was expected.
async function cut(page, imagePath) {
  const input = await page.$('#file');
  await input.uploadFile(imagePath);
  const selector = `section.result[data-image="${basename(imagePath)}"]:not([data-state="working"])`;
  await page.waitForSelector(selector, { timeout: 60000 });
  return page.$eval(selector, (section) => ({
    state: section.dataset.state,
    files: section.querySelectorAll('table.files tbody tr').length,
    text: section.innerText.slice(0, 300),
  }));
}

const work = mkdtempSync(join(tmpdir(), 'cutter-open-page-'));
const browser = await launch(work);
let failed = 0;
try {
  for (const file of pages) {
    const context = await browser.createBrowserContext();
    const { page, problems } = await openPage(context, pathToFileURL(resolve(file)).href);
    const result = await cut(page, resolve(image));
    await context.close();
    if (problems.length > 0 || result.state !== 'done' || result.files !== Number(count)) {
      failed += 1;
      console.error(`${file}: ${result.state}, ${result.files} files of ${count}\n${result.text}`);
      for (const problem of problems) console.error(`  ${problem}`);
    } else {
      console.log(`${file}: opened with no error, ${result.files} files cut from ${basename(image)}`);
    }
  }
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed > 0 ? 1 : 0);
