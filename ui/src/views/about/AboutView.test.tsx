import { cleanup, render, screen } from '@testing-library/react'
import { SUPPORT_EMAIL, WEBSITE_URL } from '../../config'
import AboutView from '../AboutView'

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

it('links to the website in a new window without opener or referrer, and mails support', () => {
  render(<AboutView />)
  const site = screen.getByRole('link', { name: WEBSITE_URL })
  expect(site).toHaveAttribute('href', WEBSITE_URL)
  expect(site).toHaveAttribute('target', '_blank')
  expect(site).toHaveAttribute('rel', 'noopener noreferrer')
  expect(screen.getByRole('link', { name: SUPPORT_EMAIL })).toHaveAttribute('href', `mailto:${SUPPORT_EMAIL}`)
})

it('numbers the five terms sections in order', () => {
  render(<AboutView />)
  expect(screen.getAllByRole('heading', { level: 4 }).map((h) => h.textContent)).toEqual([
    '1. Agreement to Terms',
    '2. Privacy Policy & Secure Credentials',
    '3. End User Responsibilities',
    '4. Third-Party Services',
    '5. Limitation of Liability',
  ])
})

it('lets the keyboard reach the terms box, a region named by its heading', () => {
  render(<AboutView />)
  const terms = screen.getByRole('region', { name: 'Terms & Conditions' })
  expect(terms).toBe(screen.getByTestId('terms'))
  terms.focus()
  expect(terms).toHaveFocus()
})

it('puts the current year in the footer', () => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date(2031, 5, 1))
  render(<AboutView />)
  expect(screen.getByText('© 2031 Quorvane Technologies Private Limited. All rights reserved.')).toBeInTheDocument()
})
