// What the browser tests and the screenshots share: the site served by
// Python's static server on 127.0.0.1 at a port the system picks, and
// Debian's chromium driven by puppeteer-core.
import { spawn } from 'node:child_process';
import puppeteer from 'puppeteer-core';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

export function start_server(root) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', root, '0'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('the static server did not start: ' + seen)), 10000);
    server.stdout.on('data', (data) => {
      seen += data;
      const m = /port (\d+)/.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve({ server, port: Number(m[1]) });
      }
    });
    server.stderr.on('data', () => {});  // one line per request
    server.on('exit', (code) => reject(new Error('the static server ended with status ' + code)));
  });
}

// Stops the server by its process id.
export function stop_server(server) {
  process.kill(server.pid);
}

export function launch() {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--hide-scrollbars'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // chromium refuses root otherwise
  return puppeteer.launch({ executablePath: CHROMIUM, headless: true, args });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

// A page that records every uncaught error and console error it shows.
export async function open_page(browser, url, viewport = { width: 800, height: 600, deviceScaleFactor: 1 }) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push('uncaught: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error') page.problems.push('console error: ' + m.text()); });
  await page.setViewport(viewport);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

