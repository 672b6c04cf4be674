// Walks the running shop in Chromium as a person would: the customer's road
// from the home page to a stored order, the staff's road through the order
// desk, and the refusal of every kind of shop data file. Both roads are
// walked on a phone's screen (390 x 844) and on a desktop's (1280 x 800):
// no page may scroll sideways, and every page is kept as a screenshot
// (SIZE-NN-page.png). Then the shop's accented items are searched for in
// lower case, in UTF-8 (the demo's charset) and in Windows-1252.
//
// Environment: BASE_URL, STAFF_USER, STAFF_PASSWORD, SHOP_DIR (the shop's
// working directory, to read the catalog and look at the stored order),
// SHOT_DIR (screenshots and, on failure, the page's HTML).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const base = process.env.BASE_URL;
const shopDir = process.env.SHOP_DIR;
const shotDir = process.env.SHOT_DIR;
const staff = { username: process.env.STAFF_USER, password: process.env.STAFF_PASSWORD };
for (const [k, v] of Object.entries({ BASE_URL: base, SHOP_DIR: shopDir, SHOT_DIR: shotDir,
  STAFF_USER: staff.username, STAFF_PASSWORD: staff.password })) {
  if (!v) throw new Error(`${k} is not set`);
}

// The customer as the order form is filled in; Company tests that text
// typed by a customer comes back on the staff's page exactly as typed.
const customer = {
  field1: 'Ada Palmer', field2: 'Palmer & Sons <Carpentry>', field3: '12 Mill Road',
  field4: 'Unit 4', field5: 'Springfield', field6: 'il', field7: '62704', field16: '',
  field8: '217-555-0142', field9: '', field10: 'ada@palmer.example',
  comment: 'Leave at the side door, please.',
};
const badCard = '4111 1111 1111 1112';
const goodCard = '4111 1111 1111 1111';
const expiry = '12/29';
// The caller's file stem of REMOTE_ADDR 127.0.0.1: orders 7001-1.ord, 7001-2.ord ...
const stem = '7001';

// The two screens every page is looked at on.
const sizes = [
  { name: 'phone', options: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true } },
  { name: 'desktop', options: { viewport: { width: 1280, height: 800 } } },
];
let size = sizes[0];

// ---- the catalog, read as the programs read it (line n = item n) ----
function parseLine(line) {
  const fields = [];
  let i = 0;
  while (i <= line.length) {
    if (line[i] === '"') {
      const end = line.indexOf('"', i + 1);
      fields.push(line.slice(i + 1, end));
      i = end + 2;
    } else {
      let end = line.indexOf(',', i);
      if (end < 0) end = line.length;
      fields.push(line.slice(i, end));
      i = end + 1;
    }
  }
  return fields;
}
const catalogPath = path.join(shopDir, 'catalog.dat');
const readCatalog = () => fs.readFileSync(catalogPath, 'utf8').split('\r\n').filter(Boolean).map(parseLine);
function itemNumberOf(description) {
  const n = readCatalog().findIndex((f) => f[1] === description);
  if (n < 0) throw new Error(`no catalog line for ${description}`);
  return n + 1;
}
const priceOf = (item) => Number(readCatalog()[item - 1][2]);
const money = (x) => '$' + (Math.round(x * 100) / 100).toFixed(2).replace(/\B(?=(\d{3})+(?!\d))/g, ',');

// ---- a small step runner ----
let passed = 0;
let current = null;
function check(cond, what) {
  if (!cond) throw new Error(`expected ${what}`);
}
async function step(name, page, fn) {
  current = { name, page };
  await fn();
  if (page) await assertNoErrorPage(page);
  passed++;
  console.log(`ok   ${name}`);
}
async function assertNoErrorPage(page) {
  const title = await page.title();
  check(title !== 'Internal Error', `no internal-error page, got: ${await page.locator('pre').allInnerTexts()}`);
}
// Keeps the page as SIZE-NAME.png, after checking that it fits the window's
// width: nothing to scroll sideways.
async function shot(page, name) {
  await page.screenshot({ path: path.join(shotDir, `${size.name}-${name}.png`), fullPage: true });
  const { scrollWidth, innerWidth } = await page.evaluate(() => ({
    scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth }));
  // A page without a viewport of the device's width is a shrunken desktop page.
  check(innerWidth === size.options.viewport.width, `${name} laid out for the ${size.name}, got ${innerWidth} px`);
  check(scrollWidth <= innerWidth, `${name} no wider than the ${size.name}'s ${innerWidth} px, got ${scrollWidth} px`);
}
// Every field of the page's forms lies wholly inside the window's width.
async function assertFieldsVisible(page) {
  const innerWidth = await page.evaluate(() => window.innerWidth);
  for (const field of await page.locator('input:not([type=hidden]), select, textarea').all()) {
    const box = await field.boundingBox();
    const name = await field.getAttribute('name') || await field.getAttribute('value');
    check(box && box.x >= 0 && box.x + box.width <= innerWidth,
      `${name} wholly visible in ${innerWidth} px, got ${box ? `${box.x} to ${box.x + box.width}` : 'no box'}`);
  }
}
async function seeText(page, text) {
  await page.getByText(text, { exact: false }).first().waitFor({ timeout: 10000 });
}
async function rowCells(page, text) {
  const row = page.locator('tr', { hasText: text }).last();
  return (await row.locator('td').allInnerTexts()).map((s) => s.trim());
}
async function submit(page, value) {
  await Promise.all([page.waitForEvent('load'), page.click(`input[type=submit][value="${value}"]`)]);
}
async function follow(page, linkText) {
  await Promise.all([page.waitForEvent('load'), page.getByRole('link', { name: linkText, exact: true }).first().click()]);
}

async function main() {
  fs.mkdirSync(shotDir, { recursive: true });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'bazaro-chromium-'));
  process.env.TMPDIR = profile; // the browser's fresh profile lives in here
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-dev-shm-usage'],
  });
  try {
    for (const screen of sizes) {
      size = screen;
      const orderName = await customerRoad(browser);
      await staffRoad(browser, orderName);
    }
    await refusals(browser, `${stem}-1.ord`);
    await accentedSearches(browser);
  } catch (err) {
    console.log(`FAIL ${current ? current.name : 'start'}: ${err.message}`);
    if (current && current.page) {
      await shot(current.page, 'failure').catch(() => {});
      fs.writeFileSync(path.join(shotDir, 'failure.html'), await current.page.content().catch(() => ''));
    }
    console.log(`${passed} passed, 1 failed`);
    process.exitCode = 1;
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  if (!process.exitCode) console.log(`${passed} passed, 0 failed`);
}

async function customerRoad(browser) {
  const context = await browser.newContext(size.options);
  let orderName = '';
  const page = await context.newPage();
  const hammer = 'CLAW HAMMER, 16 OZ, WOOD HANDLE';
  const bulb = 'LED BULB A19, 60 W EQUAL, 4 PACK';
  const hammerItem = itemNumberOf(hammer);
  const bulbItem = itemNumberOf(bulb);

  await step(`${size.name}: home page: / leads to the search form`, page, async () => {
    const res = await page.goto(base + '/');
    check(res.status() === 200 && page.url().endsWith('/bazaro.htm'), 'the home page at /bazaro.htm');
    await shot(page, '01-home');
  });

  await step('a search with more than 99 matches: 99 rows and the next page', page, async () => {
    await page.fill('input[name=field1]', '-1');
    await submit(page, 'Search');
    check(await page.locator('table[border] tr').count() === 100, 'the head row and 99 rows');
    check(await page.locator('input[type=submit][value="Display next 100"]').count() === 1, 'the next-page button');
    await shot(page, '02-search-99');
    await page.goto(base + '/bazaro.htm');
  });

  await step('search: "hammer" lists the hammers, quoted descriptions whole', page, async () => {
    await page.fill('input[name=field1]', 'hammer');
    await submit(page, 'Search');
    await seeText(page, 'BAZARO SEARCH');
    const cells = await rowCells(page, hammer);
    check(cells[0] === String(hammerItem), `item# ${hammerItem} in the row of ${hammer}, got ${cells[0]}`);
    const hammers = readCatalog().filter((f) => f[0].includes('HAMMER') || f[1].includes('HAMMER')).length;
    await seeText(page, `Found ${hammers} possible matches`);
    await shot(page, '02-search-hammer');
  });

  await step('add to cart: item and quantity 3', page, async () => {
    await page.fill('form[action="cartplus.exe"] input[name=field1]', String(hammerItem));
    await page.fill('form[action="cartplus.exe"] input[name=field2]', '3');
    await submit(page, 'Click to Add');
    await seeText(page, 'Shopping Cart Addition');
    const cells = await rowCells(page, hammer);
    check(cells[3] === '3' && cells[4] === money(priceOf(hammerItem)) && cells[5] === money(3 * priceOf(hammerItem)),
      `the row 3 x ${money(priceOf(hammerItem))}, got ${cells.join(' | ')}`);
    await shot(page, '03-added');
  });

  await step('next addition: a second item from a new search', page, async () => {
    await follow(page, 'Next Addition');
    await page.fill('input[name=field1]', 'led bulb a19, 60');
    await submit(page, 'Search');
    await seeText(page, bulb);
    await page.fill('form[action="cartplus.exe"] input[name=field1]', String(bulbItem));
    await page.fill('form[action="cartplus.exe"] input[name=field2]', '2');
    await submit(page, 'Click to Add');
    await seeText(page, 'Shopping Cart Addition');
  });

  await step('VIEW CART: both items with the total', page, async () => {
    await follow(page, 'VIEW CART');
    await seeText(page, 'Your Shopping Cart Contents');
    check((await rowCells(page, hammer))[3] === '3', 'hammer quantity 3');
    check((await rowCells(page, bulb))[3] === '2', 'bulb quantity 2');
    const total = 3 * priceOf(hammerItem) + 2 * priceOf(bulbItem);
    check((await rowCells(page, 'Total')).includes(money(total)), `total ${money(total)}`);
  });

  await step('EDIT: lower the hammer by one', page, async () => {
    await follow(page, 'EDIT');
    await seeText(page, 'Shopping Cart Editor');
    await shot(page, '04-editor');
    await page.fill('input[name=field1]', String(hammerItem));
    await page.fill('input[name=field2]', '-1');
    await submit(page, 'Click to Change');
    await seeText(page, 'Shopping Cart Addition');
    check((await rowCells(page, hammer))[3] === '-1', 'the change line with -1');
  });

  await step('VIEW CART again: the change merged into one line', page, async () => {
    await follow(page, 'VIEW CART');
    await seeText(page, 'Your Shopping Cart Contents');
    check(await page.locator('tr', { hasText: hammer }).count() === 1, 'one hammer row');
    check((await rowCells(page, hammer))[3] === '2', 'hammer quantity 2');
    const total = 2 * priceOf(hammerItem) + 2 * priceOf(bulbItem);
    check((await rowCells(page, 'Total')).includes(money(total)), `total ${money(total)}`);
    await shot(page, '05-cart');
  });

  const fillOrderForm = async (card) => {
    for (const [name, value] of Object.entries(customer)) {
      if (name !== 'comment') await page.fill(`input[name=${name}]`, value);
    }
    await page.selectOption('select[name=field11]', { label: 'VISA' });
    await page.fill('input[name=field12]', card);
    await page.fill('input[name=field13]', expiry);
    await page.selectOption('select[name=field14]', { index: 1 });
    await page.fill('textarea[name=Field15]', customer.comment);
  };

  await step('SEND: the order form under the final cart', page, async () => {
    await follow(page, 'SEND');
    await seeText(page, 'Final Shopping Cart Contents');
    await seeText(page, 'Please fill in the following short form.');
    await assertFieldsVisible(page);
    await shot(page, '06-order-form');
  });

  await step('a bad card number: refused, shown masked, attempt 1', page, async () => {
    await fillOrderForm(badCard);
    await submit(page, 'Send Order');
    const masked = '*'.repeat(badCard.length - 4) + badCard.slice(-4);
    await seeText(page, `${masked} is a bad Credit Card Number.`);
    await seeText(page, 'This is attempt # 1');
    check(!(await page.content()).includes(badCard.slice(0, 9)), 'no clear card digits on the page');
    check(fs.existsSync(path.join(shopDir, `${stem}.bad`)), 'the card-attempt file');
    await shot(page, '07-bad-card');
  });

  await step('Re-Enter, a good card: THANK YOU and the order number', page, async () => {
    await follow(page, 'Re-Enter');
    await seeText(page, 'Final Shopping Cart Contents');
    await fillOrderForm(goodCard);
    await submit(page, 'Send Order');
    await seeText(page, 'THANK YOU for your order!');
    const shown = await page.getByText('Your order number is:').first().innerText();
    orderName = shown.replace(/.*Your order number is: */, '').trim();
    check(new RegExp(`^${stem}-\\d+\\.ord$`).test(orderName), `an order number of ${stem}, got ${orderName}`);
    await shot(page, '08-thank-you');
    const stored = fs.readFileSync(path.join(shopDir, orderName), 'latin1');
    check(stored.includes('Ada Palmer'), 'the order file with the customer');
    check(!stored.includes(goodCard) && !stored.includes(goodCard.replace(/ /g, '')),
      'no clear card number in the order file');
    check(!fs.existsSync(path.join(shopDir, `${stem}.txt`)) && !fs.existsSync(path.join(shopDir, `${stem}.bad`)),
      'cart and card-attempt file gone');
    const key = fs.statSync(path.join(shopDir, 'bazaro.key'));
    check((key.mode & 0o777) === 0o600, 'bazaro.key with mode 0600');
  });

  await step('a search past the last item number: the error page', null, async () => {
    const res = await page.goto(base + '/bazaro.exe?field1=ab&field2=99999');
    check(res.status() === 500 && (await page.title()) === 'Internal Error', 'the internal-error page with 500');
    await shot(page, '09-error');
  });
  await context.close();
  return orderName;
}

async function staffRoad(browser, orderName) {
  const hammer = 'CLAW HAMMER, 16 OZ, WOOD HANDLE';
  const bulb = 'LED BULB A19, 60 W EQUAL, 4 PACK';

  const anonymous = await browser.newContext();
  const nobody = await anonymous.newPage();
  await step('order desk without sign-in: refused', nobody, async () => {
    for (const url of ['/ordpick.exe', '/ordsheet.exe', `/ordsheet.exe?field1=${orderName}`, '/staff.htm']) {
      const res = await nobody.request.get(base + url);
      check(res.status() === 401, `401 for ${url}, got ${res.status()}`);
      check(!(await res.text()).includes(orderName), `no order name from ${url}`);
    }
  });
  await anonymous.close();

  const wrong = await browser.newContext({ httpCredentials: { username: staff.username, password: 'not-the-password' } });
  const guesser = await wrong.newPage();
  await step('order desk with a wrong password: refused', guesser, async () => {
    const res = await guesser.request.get(base + '/ordpick.exe');
    check(res.status() === 401, `401, got ${res.status()}`);
  });
  await wrong.close();

  const context = await browser.newContext({ httpCredentials: staff, ...size.options });
  const page = await context.newPage();
  await step('staff page and ordpick: the new order listed', page, async () => {
    const res = await page.goto(base + '/staff.htm');
    check(res.status() === 200, 'the staff page');
    await follow(page, 'List the stored orders');
    await seeText(page, 'Select Order:');
    check(await page.locator(`input[type=radio][name=field1][value="${orderName}"]`).count() === 1,
      `a radio button for ${orderName}`);
    await shot(page, '10-order-list');
  });

  // The sheet shows the prices of the order: raise the hammer's price in
  // the catalog first, and the sheet still shows the price ordered.
  const hammerItem = itemNumberOf(hammer);
  const bulbItem = itemNumberOf(bulb);
  const orderedPrice = priceOf(hammerItem);
  const lines = fs.readFileSync(catalogPath, 'utf8').split('\r\n');
  const newPrice = (priceOf(hammerItem) + 1.25).toFixed(2);
  const fields = lines[hammerItem - 1].split(',');
  fields[fields.length - 3] = newPrice;
  lines[hammerItem - 1] = fields.join(',');
  fs.writeFileSync(catalogPath, lines.join('\r\n'), 'utf8');

  await step('ordsheet: customer values, prices of the order, card number', page, async () => {
    await page.check(`input[type=radio][value="${orderName}"]`);
    await submit(page, 'Click to Display');
    await seeText(page, 'Shopping Cart Order');
    const value = (name) => page.locator(`input[name=${name}]`).first().inputValue();
    check(await value('field00') === orderName.toUpperCase(), 'the order box');
    for (const name of ['field1', 'field2', 'field3', 'field4', 'field5', 'field7', 'field8', 'field10']) {
      check(await value(name) === customer[name], `${name} = ${customer[name]}, got ${await value(name)}`);
    }
    check(await value('field6') === customer.field6.toUpperCase(), 'the state upper-cased');
    check(await value('field11') === 'VISA', 'the card type');
    check(await value('field12') === goodCard, `the card number ${goodCard}, got ${await value('field12')}`);
    const views = fs.readFileSync(path.join(shopDir, 'card-views.log'), 'latin1');
    check(views.includes(`"${orderName.toUpperCase()}"`) || views.includes(`"${orderName}"`),
      `the view of ${orderName}'s card number recorded, got ${views}`);
    check(!views.includes(goodCard), 'no card number in the views log');
    check(await value('field13') === expiry, 'the expiry date');
    await seeText(page, customer.comment);
    const row = await rowCells(page, hammer);
    check(row[3] === '2' && row[4] === money(orderedPrice) && row[5] === money(2 * orderedPrice),
      `hammer 2 x ${money(orderedPrice)} (the price ordered), got ${row.join(' | ')}`);
    const total = 2 * orderedPrice + 2 * priceOf(bulbItem);
    check((await rowCells(page, 'Total')).includes(money(total)), `total ${money(total)}`);
    await shot(page, '11-order-sheet');
  });

  await step('the order sheet printed: no band, one page', page, async () => {
    await page.emulateMedia({ media: 'print' });
    await shot(page, '12-order-sheet-print');
    const pdf = (await page.pdf({ format: 'Letter' })).toString('latin1');
    const pages = (pdf.match(/\/Type\s*\/Page(?![s\w])/g) || []).length;
    check(pages === 1, `the sheet on one printed page, got ${pages}`);
    await page.emulateMedia({ media: 'screen' });
  });

  await step('staff page: database search and lookup', page, async () => {
    await page.goto(base + '/staff.htm');
    await shot(page, '13-staff');
    await page.fill('form[action="dbscan.exe"] input[name=field1]', 'left-handed screwdriver');
    await submit(page, 'Search');
    await seeText(page, 'DATABASE SEARCH');
    await seeText(page, 'LEFT-HANDED SCREWDRIVER');
    await shot(page, '14-database-search');
    check(fs.existsSync(path.join(shopDir, 'notfound.log')), 'the not-found log');
    await page.goto(base + '/staff.htm');
    await page.fill('form[action="dbpeek.exe"] input[name=field1]', String(bulbItem));
    await submit(page, 'Look up');
    await seeText(page, 'Database Lookup');
    await seeText(page, bulb);
    await shot(page, '15-database-lookup');
  });
  await context.close();
}

async function refusals(browser, orderName) {
  // Every kind of file the shop folder holds, asked for by the names it has
  // there, at the top and under the folder's own name; with and without
  // the staff sign-in. The key, the order and the log exist by now.
  const names = ['bazaro.ini', 'catalog.dat', `${stem}.txt`, `${stem}.bad`, orderName, 'notfound.log',
    'bazaro.key', `${stem}.lck`, 'staff.htpasswd', 'bazaro.exe.tmp', 'bazaro.conf'];
  for (const creds of [undefined, staff]) {
    const context = await browser.newContext(creds ? { httpCredentials: creds } : {});
    const page = await context.newPage();
    await step(`data files refused${creds ? ' (signed in)' : ''}`, page, async () => {
      for (const name of names) {
        for (const url of [`/${name}`, `/shop/${name}`, `/bazaro.exe/../${name}`, `/${name.toUpperCase()}`]) {
          const res = await page.request.get(base + url, { maxRedirects: 0 });
          check(res.status() === 403 || (res.status() === 404 && url === `/${name.toUpperCase()}`),
            `403 for ${url}, got ${res.status()}`);
        }
      }
      for (const url of ['/server/lighttpd.conf', '/bazaro.exe/extra', '/nothing.exe']) {
        const res = await page.request.get(base + url, { maxRedirects: 0 });
        check(res.status() === 403 || res.status() === 404, `no answer for ${url}, got ${res.status()}`);
      }
    });
    await context.close();
  }
}

// The accented items found by a lower-case search and shown as written: in
// the demo's UTF-8, typed into the home page's form, then in a shop that
// names no charset (Windows-1252), searched as that shop's own form sends
// the text (one byte a letter).
async function accentedSearches(browser) {
  size = sizes[0];
  const context = await browser.newContext(size.options);
  const page = await context.newPage();
  const paint = 'PAINT, CRÈME BRÛLÉE, SATIN, 1 GAL';
  await step('UTF-8 shop: "crème brûlée" finds CRÈME BRÛLÉE', page, async () => {
    await page.goto(base + '/bazaro.htm');
    await page.fill('input[name=field1]', 'crème brûlée');
    await submit(page, 'Search');
    check((await rowCells(page, paint))[2] === paint, `the row of ${paint}`);
    await seeText(page, 'Found 1 possible matches');
    await shot(page, '16-search-utf-8');
  });

  const saved = {};
  for (const name of ['catalog.dat', 'bazaro.conf', 'page-head.htm']) {
    saved[name] = fs.readFileSync(path.join(shopDir, name));
  }
  try {
    fs.rmSync(path.join(shopDir, 'bazaro.conf'));
    fs.writeFileSync(path.join(shopDir, 'page-head.htm'),
      saved['page-head.htm'].toString('utf8').replace('utf-8', 'windows-1252'));
    const accented = readCatalog().filter((f) => /[^\x00-\x7f]/.test(f[1]) && !/[^\x00-\xff]/.test(f[1]));
    fs.writeFileSync(catalogPath, Buffer.from(accented.map((f) => `${f[0]},"${f[1]}",${f.slice(2).join(',')}\r\n`).join(''), 'latin1'));
    await step('Windows-1252 shop: "crème" finds CRÈME, shown as written', page, async () => {
      const res = await page.goto(base + '/bazaro.exe?field1=cr%E8me');
      check(res.headers()['content-type'] === 'text/html', `no charset named, got ${res.headers()['content-type']}`);
      check((await rowCells(page, paint))[2] === paint, `the row of ${paint}`);
      await page.goto(base + '/bazaro.exe?field1=caf%E9+au');
      check((await rowCells(page, 'AU LAIT'))[2] === 'PAINT, CAFÉ AU LAIT, EGGSHELL, 1 GAL', 'the café paint');
      await shot(page, '17-search-windows-1252');
    });
  } finally {
    for (const [name, bytes] of Object.entries(saved)) fs.writeFileSync(path.join(shopDir, name), bytes);
  }
  await context.close();
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
