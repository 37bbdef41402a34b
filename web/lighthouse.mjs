// Lighthouse on the site's three pages, in Debian's chromium (headless), the
// site served as a static host serves it (serve.mjs: the .br and .gz files
// with Content-Encoding) on 127.0.0.1 at a port the system picks.
//
//   node lighthouse.mjs SITE_DIR            the four scores of each page, as
//                                           a throttled phone and a desktop see it
//   node lighthouse.mjs SITE_DIR --check    fails on any failed accessibility,
//                                           best-practices or SEO audit
import * as chrome_launcher from 'chrome-launcher';
import lighthouse from 'lighthouse';
import desktop from 'lighthouse/core/config/desktop-config.js';
import { serve } from './serve.mjs';

const [site, mode] = process.argv.slice(2);
if (!site || (mode && mode !== '--check')) {
  console.error('usage: node lighthouse.mjs SITE_DIR [--check]');
  process.exit(2);
}
const checking = mode === '--check';
const PAGES = ['/', '/appgen/', '/memberlist/'];
const CHECKED = ['accessibility', 'best-practices', 'seo'];
const CATEGORIES = checking ? CHECKED : ['performance', ...CHECKED];

// Audits that count: those with a pass or a fail, not the informative,
// manual or not-applicable ones.
function failed_audits(result, category) {
  return result.categories[category].auditRefs
    .map((ref) => result.audits[ref.id])
    .filter((a) => ['binary', 'numeric', 'metricSavings'].includes(a.scoreDisplayMode) && a.score !== null && a.score < 1);
}

const flags = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');  // chromium refuses root otherwise
const { server, port } = await serve(site);
const chrome = await chrome_launcher.launch({ chromePath: process.env.CHROMIUM || '/usr/bin/chromium', chromeFlags: flags });
let failures = 0;
try {
  for (const [at, device] of PAGES.flatMap((p) => (checking ? [[p, 'phone']] : [[p, 'phone'], [p, 'desktop']]))) {
    const url = `http://127.0.0.1:${port}${at}`;
    const run = await lighthouse(url, { port: chrome.port, output: 'json', logLevel: 'error', onlyCategories: CATEGORIES },
      device === 'desktop' ? desktop : undefined);
    const result = run.lhr;
    if (result.runtimeError) throw new Error(`${at}: ${result.runtimeError.code} ${result.runtimeError.message}`);
    const scores = CATEGORIES.map((c) => `${result.categories[c].title} ${Math.round(result.categories[c].score * 100)}`);
    console.log(`${at.padEnd(13)} ${device.padEnd(8)} ${scores.join('  ')}`);
    for (const category of CATEGORIES) {
      const failed = failed_audits(result, category);
      const counts = category !== 'performance';
      if (counts) failures += failed.length;
      for (const a of failed) {
        const items = (a.details?.items || []).slice(0, 3)
          .map((i) => i.node?.snippet || i.node?.selector || i.url || i.source?.url || i.description || '').filter(Boolean);
        console.log(`  ${counts ? 'FAILED' : 'below full marks'} ${category}: ${a.id} (${a.title})` +
          (a.displayValue ? ` ${a.displayValue}` : '') + (items.length ? `\n      ${items.join('\n      ')}` : ''));
      }
    }
  }
} finally {
  await chrome.kill();
  server.close();
}
if (checking) console.log(failures === 0 ? 'no failed audits' : `${failures} failed audits`);
process.exit(checking && failures > 0 ? 1 : 0);
