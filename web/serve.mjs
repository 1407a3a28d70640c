// Serves the site (build-web/site) on 127.0.0.1 with each page's Content-Security-Policy also as a
// header, there with what only a header can say: no other page may hold this one in a frame
// (frame-ancestors, which a policy in the page itself does not carry). For ./run --web, which prints
// the address (Ctrl-C ends it), and for the browser test and bench/web, which import serveSite.
//   node web/serve.mjs SITE_FOLDER [PORT]
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { basename, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css' };

// The listening server, on port (0: any free one).
export function serveSite(site, port = 0) {
  // A page's own policy, read from it; the scripts and styles take the policy of the site's page.
  const policyOf = (file) =>
    readFileSync(file, 'utf8').match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1] +
    "; frame-ancestors 'none'";
  const sitePolicy = policyOf(join(site, 'index.html'));
  const server = createServer((req, res) => {
    const name = req.url === '/' ? 'index.html' : basename(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = join(site, name);
    if ((req.method !== 'GET' && req.method !== 'HEAD') || !existsSync(file) || !types[extname(file)]) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': types[extname(file)],
      'Content-Security-Policy': extname(file) === '.html' ? policyOf(file) : sitePolicy,
      'X-Frame-Options': 'DENY',
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
      'Referrer-Policy': 'no-referrer',
    });
    res.end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(Number(port), '127.0.0.1', () => ok(server)));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [site, port = '8047'] = process.argv.slice(2);
  const server = await serveSite(site, port);
  console.log(`Rerorezu im Browser: http://127.0.0.1:${server.address().port}/   (Ctrl-C ends it)`);
}
